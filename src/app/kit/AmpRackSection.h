#pragma once

#include <QWidget>

namespace quillmere {

// A rack unit: a brass header with screws, title and number over a dark body
// holding any content.
class AmpRackSection : public QWidget {
    Q_OBJECT
public:
    AmpRackSection(const QString& title, const QString& number, QWidget* content = nullptr, QWidget* parent = nullptr);

    static constexpr int HeaderHeight = 31;
    // Room around the rounded case for its shadow.
    static constexpr int ShadowMargin = 4;

    QString title() const { return title_; }
    QString number() const { return number_; }
    void setNumber(const QString& number);
    QWidget* content() const { return content_; }
    void setContent(QWidget* content);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF caseRect() const;

    QString title_;
    QString number_;
    QWidget* content_ = nullptr;
};

} // namespace quillmere

#pragma once

#include <QWidget>

#include <optional>

namespace quillmere {

class AmpCompactToggle;
class AmpPushButton;
class KitText;
class PriorityListSource;
class SwitcherModel;
class SymbolView;
class TruncatingText;

// The disc behind the current output's symbol on the plate, 44 across.
class OutputIconDisc : public QWidget {
    Q_OBJECT
public:
    explicit OutputIconDisc(QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    bool hasDevice() const { return hasDevice_; }
    void setSymbol(const QString& symbol, bool hasDevice);
    QSize sizeHint() const override { return {44, 45}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    bool hasDevice_ = false;
};

// "Priority n" or "Excluded" in a capsule outline.
class PlateBadge : public QWidget {
    Q_OBJECT
public:
    explicit PlateBadge(QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// The brass output plate of layout B: caption and badge, the current output,
// and the paused strip with "RESUME" while automatic switching is off.
class OutputPlate : public QWidget {
    Q_OBJECT
public:
    explicit OutputPlate(QWidget* parent = nullptr);

    void sync(const SwitcherModel& model);

    QString nameText() const;
    QString detailText() const;
    // Empty while no badge is shown.
    QString badgeText() const;
    bool showsBadge() const;
    bool showsPausedStrip() const;
    OutputIconDisc* iconDisc() const { return disc_; }
    AmpPushButton* resumeButton() const { return resume_; }
    QWidget* currentOutputElement() const { return current_; }

signals:
    void resumeClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlateBadge* badge_;
    QWidget* current_;
    OutputIconDisc* disc_;
    TruncatingText* name_;
    KitText* detail_;
    QWidget* paused_;
    AmpPushButton* resume_;
};

// The current device's card of a list page in layout A.
class OutputSummaryCard : public QWidget {
    Q_OBJECT
public:
    explicit OutputSummaryCard(QWidget* parent = nullptr);

    void sync(const PriorityListSource& list);
    QString nameText() const;
    QString detailText() const;
    QString symbol() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SymbolView* symbol_;
    TruncatingText* name_;
    KitText* detail_;
};

// The model's error (else its monitoring error) with "Retry".
class ErrorNotice : public QWidget {
    Q_OBJECT
public:
    explicit ErrorNotice(QWidget* parent = nullptr);

    QString message() const;
    void setMessage(const QString& message);
    AmpPushButton* retryButton() const { return retry_; }

signals:
    void retryClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitText* message_;
    AmpPushButton* retry_;
};

// Layout A's note while another copy of the program holds the output.
class BlockNote : public QWidget {
    Q_OBJECT
public:
    explicit BlockNote(QWidget* parent = nullptr);
    static QString text();
};

} // namespace quillmere

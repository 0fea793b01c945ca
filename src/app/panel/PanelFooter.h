#pragma once

#include "AmpPushButton.h"

#include <QWidget>

namespace quillmere {

class AmpLampButton;
class KitText;
class TabularText;

// A push button whose label is a symbol and a title (the footer's label style).
class FooterLabelButton : public AmpPushButton {
    Q_OBJECT
public:
    FooterLabelButton(const QString& symbol, const QString& title, const QFont& font, qreal horizontalPadding,
                      int height, QWidget* parent = nullptr);

protected:
    void paintLabel(QPainter& painter, const QRectF& rect, const QColor& color, bool isShadow) override;

private:
    QString symbol_;
    QFont font_;
};

// The footer band: "SOUND SETTINGS…", the version and "QUIT".
class PanelFooter : public QWidget {
    Q_OBJECT
public:
    explicit PanelFooter(QWidget* parent = nullptr);

    AmpPushButton* soundSettingsButton() const { return soundSettings_; }
    TabularText* versionText() const { return version_; }
    AmpLampButton* quitButton() const { return quit_; }
    // Says under the buttons that no sound settings program could be started.
    void setSoundSettingsFailed(bool failed);
    // Empty while nothing is said.
    QString soundSettingsProblem() const;

signals:
    void soundSettingsClicked();
    void quitClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FooterLabelButton* soundSettings_;
    TabularText* version_;
    AmpLampButton* quit_;
    KitText* problem_;
};

} // namespace quillmere

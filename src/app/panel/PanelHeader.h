#pragma once

#include <QWidget>

namespace quillmere {

class AmpPilotLamp;
class AmpPushButton;
class AmpSegmentButton;

// The script title and the subtitle under it, read as one heading.
class PanelTitleBlock : public QWidget {
    Q_OBJECT
public:
    explicit PanelTitleBlock(const QString& subtitle, QWidget* parent = nullptr);

    QString subtitle() const { return subtitle_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString subtitle_;
};

// The header band: title block, the pilot lamp (layout B only) and the
// settings button with its caption.
class PanelHeader : public QWidget {
    Q_OBJECT
public:
    PanelHeader(bool hasRoutingController, QWidget* parent = nullptr);

    PanelTitleBlock* titleBlock() const { return title_; }
    // Absent with a routing controller.
    AmpPilotLamp* pilotLamp() const { return lamp_; }
    AmpPushButton* settingsButton() const { return settingsButton_; }

    void setAutomaticSwitching(bool on);
    void setShowsSettings(bool shows);

signals:
    void settingsButtonClicked();

private:
    PanelTitleBlock* title_;
    AmpPilotLamp* lamp_ = nullptr;
    AmpPushButton* settingsButton_;
};

// The pages of layout A, in the order of their shortcuts.
enum class PanelPage { defaultOutput, applications, defaultInput };

// The page segments over a grille (layout A): "Default output", "Apps" and
// "Default input".
class OutputNavigation : public QWidget {
    Q_OBJECT
public:
    explicit OutputNavigation(QWidget* parent = nullptr);

    AmpSegmentButton* defaultOutputSegment() const { return defaultOutput_; }
    AmpSegmentButton* applicationsSegment() const { return applications_; }
    AmpSegmentButton* defaultInputSegment() const { return defaultInput_; }
    void setPage(PanelPage page);

signals:
    void pageChosen(PanelPage page);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AmpSegmentButton* defaultOutput_;
    AmpSegmentButton* applications_;
    AmpSegmentButton* defaultInput_;
};

} // namespace quillmere

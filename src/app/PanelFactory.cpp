#include "PanelFactory.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace quillmere {

// Stands in for the panel until its library provides one.
QWidget* createPanel(SwitcherModel&, LoginItemController&, ApplicationRoutingController*, std::function<void()> onQuit)
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("quillmerePanel"));
    panel->setFixedSize(360, 240);
    auto* layout = new QVBoxLayout(panel);
    auto* title = new QLabel(QStringLiteral("Quillmere"), panel);
    layout->addWidget(title);
    layout->addStretch();
    auto* quit = new QPushButton(QStringLiteral("Quit"), panel);
    QObject::connect(quit, &QPushButton::clicked, panel, [onQuit] { onQuit(); });
    layout->addWidget(quit);
    return panel;
}

} // namespace quillmere

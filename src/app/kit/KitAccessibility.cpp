/*
 * Tells assistive technologies what the kit's custom-drawn widgets are. A factory registered with
 * Qt picks an interface for each widget, first from dynamic properties set by the helpers at the
 * end, then from its class name. The interfaces hold almost no state: they read names, values and
 * selection from the widget at every query. Changes are not noticed by themselves, so the code
 * that makes one calls the matching notify function afterwards. Presses from outside are queued
 * and become ordinary clicks.
 */
#include "KitAccessibility.h"

#include "AmpMenuRow.h"
#include "AmpSegmentButton.h"
#include "AmpSelectionList.h"
#include "AmpSelector.h"
#include "AmpToggle.h"
#include "KitText.h"
#include "Lamps.h"
#include "Notice.h"
#include "SectionLabel.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QMetaObject>
#include <QPointer>

#include <mutex>

namespace quillmere::KitAccessibility {

namespace {

// These properties carry the helpers' choices to the factory. The first three are read when the
// interface is created, and Qt keeps that interface, so they must be set before anything asks for
// it. The value is read at each query and may change at any time.
constexpr const char* HiddenProperty = "quillmereAccessibleHidden";
constexpr const char* RoleProperty = "quillmereAccessibleRole";
constexpr const char* ReadAsOneProperty = "quillmereAccessibleReadAsOne";
constexpr const char* ValueProperty = "quillmereAccessibleValue";

// Surfaces, screws and status lamps: present in the tree but invisible.
class DecorationInterface : public QAccessibleWidget {
public:
    explicit DecorationInterface(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::NoRole)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
    // Empty for every kind of text, so even an accessible name set on the widget isn't read out.
    QString text(QAccessible::Text) const override { return {}; }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
};

// Presses arrive from outside the event loop; the click runs on its next turn.
void clickLater(QAbstractButton* button)
{
    // The button may be deleted or disabled before the queued call runs, so both are checked then
    // and not here.
    QPointer<QAbstractButton> target(button);
    QMetaObject::invokeMethod(
        button,
        [target] {
            if (target && target->isEnabled())
                target->click();
        },
        Qt::QueuedConnection);
}

// A button-like kit control with a role, name, value and extra states.
class ButtonInterface : public QAccessibleWidget {
public:
    // The cast in button() is unchecked: this class and its subclasses may be created only for
    // widgets that are QAbstractButtons.
    ButtonInterface(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }

    QAbstractButton* button() const { return static_cast<QAbstractButton*>(object()); }

    // An explicit accessible name wins over the button's text; other kinds of text come from Qt's
    // widget interface.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            if (!button()->accessibleName().isEmpty())
                return button()->accessibleName();
            return button()->text();
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        names << pressAction();
        return names;
    }

    // Toggle is accepted like press because a click is what flips a switch. Other actions, such as
    // setting the focus, stay with the base class.
    void doAction(const QString& name) override
    {
        if (name == pressAction() || name == toggleAction())
            clickLater(button());
        else
            QAccessibleWidget::doAction(name);
    }
};

// The lever and compact switches: an ordinary on/off switch.
class SwitchInterface : public ButtonInterface {
public:
    explicit SwitchInterface(QWidget* widget)
        : ButtonInterface(widget, QAccessible::CheckBox)
    {
    }

    // The checked flag is read from the button at each query, so there is no copy to keep in step.
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return button()->isChecked() ? QStringLiteral("On") : QStringLiteral("Off");
        return ButtonInterface::text(t);
    }

    // Both names end in the same click through doAction(), so a client may use either one.
    QStringList actionNames() const override { return {toggleAction(), pressAction()}; }
};

// The selector's name is its title unless an accessible name is set, while its current choice is
// reported separately. That way the name stays the same when the choice changes.
class SelectorInterface : public ButtonInterface {
public:
    explicit SelectorInterface(QWidget* widget)
        : ButtonInterface(widget, QAccessible::ButtonMenu)
    {
    }
    AmpSelector* selector() const { return static_cast<AmpSelector*>(object()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return selector()->accessibleName().isEmpty() ? selector()->title() : selector()->accessibleName();
        // The AT-SPI bridge passes no text value on: the description carries the choice too.
        if (t == QAccessible::Value || t == QAccessible::Description)
            return selector()->shownText();
        return ButtonInterface::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        state.expandable = true;
        // Expanded and collapsed are separate flags in Qt, so both are set, always as opposites.
        state.expanded = selector()->isOpen();
        state.collapsed = !selector()->isOpen();
        return state;
    }
};

// One choice of a list: read as a radio button, checked while it is the selection.
class MenuRowInterface : public ButtonInterface {
public:
    explicit MenuRowInterface(QWidget* widget)
        : ButtonInterface(widget, QAccessible::RadioButton)
    {
    }
    AmpMenuRow* row() const { return static_cast<AmpMenuRow*>(object()); }

    QString text(QAccessible::Text t) const override
    {
        // An empty detail falls through to the ordinary description of the widget.
        if (t == QAccessible::Description && !row()->detail().isEmpty())
            return row()->detail();
        return ButtonInterface::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // The selection is reported twice: as checked for the radio button role and as selected
        // for a member of a list. Both come from isSelected(), so they can't disagree.
        state.selectable = true;
        state.selected = row()->isSelected();
        state.checkable = true;
        state.checked = row()->isSelected();
        return state;
    }
};

// A segment keeps the plain button role and reports its selection through the selected flag only;
// it is not checkable.
class SegmentInterface : public ButtonInterface {
public:
    explicit SegmentInterface(QWidget* widget)
        : ButtonInterface(widget, QAccessible::Button)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = static_cast<AmpSegmentButton*>(object())->isSelected();
        return state;
    }
};

// The pilot lamp: one element with its label and "On"/"Off".
class PilotLampInterface : public QAccessibleWidget {
public:
    explicit PilotLampInterface(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::StaticText)
    {
    }
    AmpPilotLamp* lamp() const { return static_cast<AmpPilotLamp*>(object()); }

    // The tooltip serves as the description. Kinds of text not listed here come back empty instead
    // of going to the base class.
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return lamp()->label();
        case QAccessible::Value:
            return lamp()->accessibleValue();
        case QAccessible::Description:
            return lamp()->toolTip();
        default:
            return {};
        }
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
};

// Used for both headings and plain text. The cast requires the widget to be a KitText, so a class
// routed here by the factory must derive from it.
class TextInterface : public QAccessibleWidget {
public:
    TextInterface(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<KitText*>(object())->text();
        return QAccessibleWidget::text(t);
    }
};

// A notice reads as one element: its title and message.
class NoticeInterface : public QAccessibleWidget {
public:
    explicit NoticeInterface(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::StaticText)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        const auto* notice = static_cast<Notice*>(object());
        // The title "Offline" with the message "Changes are kept" reads "Offline, Changes are
        // kept"; without a message there is no trailing comma.
        if (t == QAccessible::Name)
            return notice->message().isEmpty() ? notice->title()
                                               : notice->title() + QStringLiteral(", ") + notice->message();
        return {};
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
};

// A widget given a role (and perhaps read as one) by the code that placed it.
class RoleInterface : public QAccessibleWidget {
public:
    RoleInterface(QWidget* widget, QAccessible::Role role, bool readAsOne)
        : QAccessibleWidget(widget, role)
        , readAsOne_(readAsOne)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return widget()->property(ValueProperty).toString();
        // The AT-SPI bridge passes no text value on; without a description of
        // its own the element describes itself with its value.
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty())
            return widget()->property(ValueProperty).toString();
        return QAccessibleWidget::text(t);
    }
    // The three child functions must agree: when read as one, the count is 0, every child is null
    // and every index is −1. Otherwise a client could still reach the parts.
    int childCount() const override { return readAsOne_ ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override
    {
        return readAsOne_ ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return readAsOne_ ? -1 : QAccessibleWidget::indexOfChild(child);
    }

private:
    bool readAsOne_;
};

// The order of the checks is the precedence: hidden beats a given role, and a given role beats the
// class. Qt asks with the widget's class name and then those of its base classes, so a subclass of
// a listed class is matched too. Null means this factory has no answer and Qt looks further. Qt
// takes ownership of the interface returned.
QAccessibleInterface* factory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (widget->property(HiddenProperty).toBool())
        return new DecorationInterface(widget);
    // An unset read-as-one property converts to false, so a widget with only a role keeps its
    // children.
    if (const QVariant role = widget->property(RoleProperty); role.isValid())
        return new RoleInterface(widget, QAccessible::Role(role.toInt()), widget->property(ReadAsOneProperty).toBool());
    if (className == QLatin1String("quillmere::AmpTolex") || className == QLatin1String("quillmere::AmpBrassSurface")
        || className == QLatin1String("quillmere::AmpGrilleSurface")
        || className == QLatin1String("quillmere::AmpPanelScrew")
        || className == QLatin1String("quillmere::DeviceLamp"))
        return new DecorationInterface(widget);
    if (className == QLatin1String("quillmere::AmpPilotLamp"))
        return new PilotLampInterface(widget);
    if (className == QLatin1String("quillmere::AmpToggle") || className == QLatin1String("quillmere::AmpCompactToggle"))
        return new SwitchInterface(widget);
    if (className == QLatin1String("quillmere::AmpSelector"))
        return new SelectorInterface(widget);
    if (className == QLatin1String("quillmere::AmpMenuRow"))
        return new MenuRowInterface(widget);
    if (className == QLatin1String("quillmere::AmpSegmentButton"))
        return new SegmentInterface(widget);
    if (className == QLatin1String("quillmere::SectionLabel"))
        return new TextInterface(widget, QAccessible::Heading);
    if (className == QLatin1String("quillmere::KitText"))
        return new TextInterface(widget, QAccessible::StaticText);
    if (className == QLatin1String("quillmere::Notice"))
        return new NoticeInterface(widget);
    return nullptr;
}

} // namespace

// Each helper that sets a hidden flag or a role calls this first, so callers need no setup step;
// the factory is registered once however often it runs.
void install()
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(factory); });
}

void hide(QWidget* widget)
{
    install();
    widget->setProperty(HiddenProperty, true);
}

// Call it before the widget's interface is first requested; the children then disappear from the
// accessible tree, so the widget's name and value must say what they showed.
void readAsOne(QWidget* widget, QAccessible::Role role)
{
    install();
    widget->setProperty(RoleProperty, int(role));
    widget->setProperty(ReadAsOneProperty, true);
}

// The read-as-one flag is left as it is, so a widget already read as one stays so under its new
// role.
void setRole(QWidget* widget, QAccessible::Role role)
{
    install();
    widget->setProperty(RoleProperty, int(role));
}

// Only an interface made for a given role reads this value, so pair it with setRole() or
// readAsOne().
void setValue(QWidget* widget, const QString& value)
{
    // An unset property reads as an empty string, so a first empty value is dropped along with
    // repeated ones and sends no event.
    if (widget->property(ValueProperty).toString() == value)
        return;
    // Stored before the event goes out, since a listener may ask for the value while handling it.
    widget->setProperty(ValueProperty, value);
    notifyValueChanged(widget);
}

void notifyValueChanged(QWidget* widget)
{
    if (!QAccessible::isActive())
        return;
    // The event carries an empty value; the text itself comes from the interface.
    QAccessibleValueChangeEvent event(widget, QVariant());
    QAccessible::updateAccessibility(&event);
    // What assistive technologies on Linux hear of the value is the description.
    QAccessibleEvent described(widget, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
}

void notifyStateChanged(QWidget* widget)
{
    if (!QAccessible::isActive())
        return;
    // These flags name what may have changed, not the new state. Both are marked because switches
    // report checked, segments selected and menu rows both.
    QAccessible::State changed;
    changed.checked = true;
    changed.selected = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

// Call it after the new name is in place, because the event doesn't contain it.
void notifyNameChanged(QWidget* widget)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace quillmere::KitAccessibility

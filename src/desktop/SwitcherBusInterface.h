#pragma once

#include <QDBusAbstractAdaptor>
#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// The switcher's members on the session bus, as Qt describes them: the
// read-only properties and the methods, with the model's rules. A method that
// fails records its bus error; SwitcherBusAdapter sends it.
namespace quillmere {

class SwitcherModel;

class SwitcherBusInterface final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_PROPERTY(QString CurrentOutputUID READ currentOutputUID)
    Q_PROPERTY(QString CurrentOutputName READ currentOutputName)
    Q_PROPERTY(bool AutomaticSwitching READ automaticSwitching)
    Q_PROPERTY(QList<quillmere::SwitcherBusInterface::Entry> Devices READ devices)
    Q_PROPERTY(QList<quillmere::SwitcherBusInterface::Entry> HiddenDevices READ hiddenDevices)
    Q_PROPERTY(QString ErrorMessage READ errorMessage)
    Q_PROPERTY(QString BlockReason READ blockReason)
    Q_PROPERTY(QList<quillmere::SwitcherBusInterface::Entry> Inputs READ inputs)
    Q_PROPERTY(QList<quillmere::SwitcherBusInterface::Entry> HiddenInputs READ hiddenInputs)
    Q_PROPERTY(quillmere::SwitcherBusInterface::Current CurrentInput READ currentInput)

public:
    // One entry of a list as the bus shows it: a(ssbbu).
    struct Entry {
        QString uid;
        QString name;
        bool enabled = false;
        bool connected = false;
        uint rank = 0; // 1 is the top
        bool operator==(const Entry&) const = default;
    };

    // The current device of a list, (ss): uid and shown name, both empty when none is current.
    struct Current {
        QString uid;
        QString name;
        bool operator==(const Current&) const = default;
    };

    // The error a method call ended with.
    struct Failure {
        QString name;
        QString message;
    };

    SwitcherBusInterface(std::shared_ptr<SwitcherModel> model, QObject* parent);

    QString currentOutputUID() const;
    QString currentOutputName() const;
    bool automaticSwitching() const;
    QList<Entry> devices() const;
    QList<Entry> hiddenDevices() const;
    QString errorMessage() const;
    QString blockReason() const;
    QList<Entry> inputs() const;
    QList<Entry> hiddenInputs() const;
    Current currentInput() const;

    // Taken by the caller after each method call.
    std::optional<Failure> takeFailure();

public slots:
    // Answered by SingleInstance before it reaches here; declared to describe the interface.
    void Show() { }
    void UseOutput(const QString& uid);
    void NextOutput();
    void PreviousOutput();
    void Pause();
    void Resume();
    void SetEnabled(const QString& uid, bool enabled);
    // These three take an input's uid too. An empty name gives the device its own name back.
    void RenameOutput(const QString& uid, const QString& name);
    void HideOutput(const QString& uid);
    void UnhideOutput(const QString& uid);
    // The input list's own use-now, step and resume; output control's block refuses them too.
    void UseInput(const QString& uid);
    void NextInput();
    void ResumeInput();

private:
    void step(int direction);
    void setAutomatic(bool on);
    void setHidden(const QString& uid, bool hidden);
    bool knows(const std::string& uid) const;
    bool refusedWhileBlocked();
    void fail(const char* errorName, const QString& message);
    void unknownDevice(const QString& uid);
    // Records the model's failure, when it failed since it counted `failuresBefore`.
    void failIfFailedSince(std::uint64_t failuresBefore);
    void failIfInputsFailedSince(std::uint64_t failuresBefore);

    std::shared_ptr<SwitcherModel> model_;
    std::optional<Failure> failure_;
};

// Text a caller sent, as an error echoes it: at most 200 characters, never half of one.
QString echoed(const QString& text);

} // namespace quillmere

Q_DECLARE_METATYPE(quillmere::SwitcherBusInterface::Entry)
Q_DECLARE_METATYPE(quillmere::SwitcherBusInterface::Current)

/*
 * Joins two DeviceSwitcher engines, one for outputs and one for inputs, into one observable model
 * over the same hardware. Hardware changes enter through the monitoring callback and go to the
 * engine of their direction. The engines' changes come back through observations, where the model
 * brings its notices up to date before telling its own observers. The active profile is worked out
 * from the output engine's preferences on each call and not cached, so a changed rule or selection
 * counts at once.
 */
#include "core/SwitcherModel.h"

#include "core/ErrorDescription.h"

#include <algorithm>
#include <utility>

namespace quillmere {

namespace {

// The hardware's outputs, with event sounds moved along as the active list asks.
class OutputHardware final : public DeviceSwitcher::Hardware {
public:
    // The cast reads the member because the parameter is empty after the move. That relies on
    // hardware_ being declared before replacing_, since members are initialised in order of
    // declaration.
    OutputHardware(std::shared_ptr<AudioHardwareControlling> hardware, const SwitcherModel& model)
        : hardware_(std::move(hardware))
        , replacing_(dynamic_cast<VanishedOutputReplacing*>(hardware_.get()))
        , model_(model)
    {
    }

    std::vector<AudioDevice> devices() override { return hardware_->outputDevices(); }
    std::optional<std::uint32_t> defaultID() override { return hardware_->defaultOutputID(); }
    void setDefault(const AudioDevice& device) override
    {
        hardware_->setOutput(device, model_.activeFollowSystemSounds());
    }
    bool replacesVanished() const override { return replacing_ != nullptr; }
    void setReplacement(VanishedOutputReplacing::Replacement replacement) override
    {
        if (replacing_)
            replacing_->setReplacement(std::move(replacement));
    }

private:
    std::shared_ptr<AudioHardwareControlling> hardware_;
    VanishedOutputReplacing* replacing_; // hardware_ when it can, else none
    const SwitcherModel& model_; // owns the engine that owns this
};

// The output's microphone before the input list, while the user wants it.
class InputPolicy final : public DeviceSwitcher::Policy {
public:
    explicit InputPolicy(const SwitcherModel& model)
        : model_(model)
    {
    }

    std::optional<AudioDevice> leadingDevice() const override
    {
        // The answer comes from the preferences of inputs_, the very engine this policy is given
        // to, so it can be asked only once the constructor has assigned inputs_.
        if (!model_.usesOutputsMicrophone())
            return std::nullopt;
        return model_.outputsMicrophone();
    }

private:
    const SwitcherModel& model_;
};

} // namespace

std::shared_ptr<SwitcherModel> SwitcherModel::create(std::shared_ptr<AudioHardwareControlling> hardware,
                                                     std::unique_ptr<PreferencesStoring> store,
                                                     std::shared_ptr<MainQueue> mainQueue)
{
    auto model =
        std::make_shared<SwitcherModel>(PrivateTag{}, std::move(hardware), std::move(store), std::move(mainQueue));
    // weak_from_this() yields an empty pointer while the constructor runs, so the engines are
    // observed only now that a shared_ptr owns the model.
    model->connectEngines();
    return model;
}

SwitcherModel::SwitcherModel(PrivateTag, std::shared_ptr<AudioHardwareControlling> hardware,
                             std::unique_ptr<PreferencesStoring> store, std::shared_ptr<MainQueue> mainQueue)
    : hardware_(std::move(hardware))
    , mainQueue_(std::move(mainQueue))
    , inputPolicy_(std::make_unique<InputPolicy>(*this))
{
    // Taken before store is moved into the output engine, after which the pointer is null.
    auto inputStore = store->inputStore();
    outputs_ =
        DeviceSwitcher::create(DeviceSwitcher::Direction::output, std::make_unique<OutputHardware>(hardware_, *this),
                               std::move(store), mainQueue_, this);
    inputs_ = DeviceSwitcher::create(DeviceSwitcher::Direction::input, DeviceSwitcher::inputsOf(hardware_),
                                     std::move(inputStore), mainQueue_, inputPolicy_.get());
}

// Members are released in reverse order of declaration: first the observations, then the engines,
// and only then inputPolicy_, which the input engine was given as a raw pointer.
SwitcherModel::~SwitcherModel() = default;

void SwitcherModel::connectEngines()
{
    std::weak_ptr<SwitcherModel> weakModel = weak_from_this();
    outputsObservation_ = outputs_->observe([weakModel] {
        if (const auto model = weakModel.lock()) {
            model->followOutputMove();
            model->followOutputChange();
            // Names the base version on purpose: the model's own notifyObservers() would first
            // send choiceMayHaveChanged() back to the engine that has just reported.
            model->Observable::notifyObservers();
        }
    });
    inputsObservation_ = inputs_->observe([weakModel] {
        if (const auto model = weakModel.lock()) {
            model->followInputChange();
            model->Observable::notifyObservers();
        }
    });
}

void SwitcherModel::notifyObservers()
{
    outputs_->choiceMayHaveChanged();
    Observable::notifyObservers();
}

// The first usable rule in list order wins. A rule whose profile no longer exists is passed over
// and does not end the search: with a disabled rule, then a running application whose profile is
// gone, then a running one with an existing profile, the third is returned.
std::optional<ApplicationProfileRule> SwitcherModel::matchedApplicationRule() const
{
    const auto& preferences = outputs_->preferences();
    if (!preferences.followsApplicationRules)
        return std::nullopt;
    for (const auto& rule : preferences.appRules) {
        if (!rule.isEnabled || !runningApplicationBundleIDs_.contains(rule.applicationID))
            continue;
        const bool profileExists =
            std::any_of(preferences.profiles.begin(), preferences.profiles.end(),
                        [&](const AudioProfile& profile) { return profile.id == rule.profileID; });
        if (profileExists)
            return rule;
    }
    return std::nullopt;
}

std::optional<std::string> SwitcherModel::activeProfileID() const
{
    // While rules are followed, selectedProfileID is ignored: without a match the Default list
    // applies, even if a profile is selected.
    if (outputs_->preferences().followsApplicationRules) {
        if (auto rule = matchedApplicationRule())
            return rule->profileID;
        return std::nullopt;
    }
    return outputs_->preferences().selectedProfileID;
}

// Absent for the Default list, but also when the active id names no existing profile, so
// activeProfileID() may hold a value while this does not. The index is good only until the
// profiles are next edited.
std::optional<std::size_t> SwitcherModel::activeProfileIndex() const
{
    const auto id = activeProfileID();
    if (!id)
        return std::nullopt;
    const auto& profiles = outputs_->preferences().profiles;
    for (std::size_t index = 0; index < profiles.size(); ++index) {
        if (profiles[index].id == *id)
            return index;
    }
    return std::nullopt;
}

std::optional<AudioProfile> SwitcherModel::activeProfile() const
{
    if (const auto index = activeProfileIndex())
        return outputs_->preferences().profiles[*index];
    return std::nullopt;
}

std::string SwitcherModel::activeProfileName() const
{
    if (const auto index = activeProfileIndex())
        return outputs_->preferences().profiles[*index].name;
    return "Default";
}

bool SwitcherModel::activeFollowSystemSounds() const
{
    if (const auto index = activeProfileIndex())
        return outputs_->preferences().profiles[*index].followSystemSounds;
    return outputs_->preferences().followSystemSounds;
}

void SwitcherModel::setMonitoringError(std::optional<std::string> message)
{
    monitoringError_ = std::move(message);
    notifyObservers();
}

void SwitcherModel::start()
{
    if (isStarted())
        return;
    // A std::exception from the hardware ends up in monitoringError_ and does not keep the engines
    // from starting.
    startMonitoring();
    outputs_->start();
    inputs_->start();
}

void SwitcherModel::stop()
{
    endDisplayWait();
    removeSilentOutput();
    hardware_->stopMonitoring();
    outputs_->stop();
    inputs_->stop();
}

void SwitcherModel::startMonitoring()
{
    // The model owns the hardware, so a strong pointer in a callback the hardware keeps would hold
    // both alive for good.
    std::weak_ptr<SwitcherModel> weakModel = weak_from_this();
    std::optional<std::string> failure;
    try {
        hardware_->startMonitoring([weakModel](AudioChange change) {
            const auto model = weakModel.lock();
            if (!model)
                return;
            // A change that arrives proves monitoring works (it may have begun late).
            if (model->monitoringError_)
                model->setMonitoringError(std::nullopt);
            switch (change) {
            case AudioChange::defaultOutput:
                model->outputs_->defaultMayHaveChanged();
                break;
            case AudioChange::devices:
                model->outputs_->devicesMayHaveChanged();
                break;
            case AudioChange::inputDevices:
                model->inputs_->devicesMayHaveChanged();
                break;
            case AudioChange::defaultInput:
                model->inputs_->defaultMayHaveChanged();
                break;
            }
        });
    } catch (const std::exception& error) {
        failure = "Device monitoring is unavailable. " + errorDescription(error);
    }
    // Reached on success too, with failure absent, which clears the message of an earlier attempt
    // when retry() gets through.
    setMonitoringError(std::move(failure));
}

void SwitcherModel::retry()
{
    startMonitoring();
    outputs_->retry();
    inputs_->retry();
}

// After every decision of the output side: the silent output as the wait and
// the current output need it, and the output's microphone after a move.
void SwitcherModel::decided()
{
    updateSilentOutput();
    followOutputWithMicrophone();
}

void SwitcherModel::setFollowSystemSounds(bool value)
{
    // Picks the same place activeFollowSystemSounds() reads: the active profile, or the Default
    // list's setting when there is none.
    const auto index = activeProfileIndex();
    outputs_->edit([&](SwitchPreferences& preferences) {
        if (index)
            preferences.profiles[*index].followSystemSounds = value;
        else
            preferences.followSystemSounds = value;
    });
    // OutputHardware passes the setting on only when it sets a default, so the list is applied
    // again to bring event sounds into line.
    outputs_->applyPriority();
}

void SwitcherModel::setOutputControlBlockReason(const std::optional<std::string>& reason)
{
    outputs_->setBlockReason(reason);
    inputs_->setBlockReason(reason);
}

} // namespace quillmere

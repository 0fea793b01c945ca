// The output's microphone: the input of the physical device that is the
// current output comes before the input list, while the user wants it.
#include "core/SwitcherModel.h"

namespace quillmere {

namespace {

// The physical device behind an identity: a card's row adds "/<port>", a sink
// or source of a card "#<PCM device>", neither of which tells devices apart.
std::string_view physicalDevice(std::string_view identity)
{
    return identity.substr(0, identity.find_first_of("/#"));
}

} // namespace

std::optional<AudioDevice> SwitcherModel::outputsMicrophone() const
{
    const auto output = currentDevice();
    if (!output || output->identity.empty())
        return std::nullopt;
    const auto device = physicalDevice(output->identity);
    for (const auto& input : inputs_->devices()) {
        if (!input.identity.empty() && physicalDevice(input.identity) == device && !inputs_->isHidden(input.uid))
            return input;
    }
    return std::nullopt;
}

void SwitcherModel::setUsesOutputsMicrophone(bool on)
{
    if (usesOutputsMicrophone() == on)
        return;
    inputs_->edit([on](SwitchPreferences& preferences) { preferences.usesOutputsMicrophone = on; });
    microphoneFollowedOutput_ = outputs_->currentID();
    inputs_->applyPriority();
}

// The hardware's replacement of a vanished input follows the output as it moves.
void SwitcherModel::followOutputMove()
{
    const auto output = outputs_->currentID();
    if (output == replacementFollowsOutput_)
        return;
    replacementFollowsOutput_ = output;
    if (usesOutputsMicrophone())
        inputs_->choiceMayHaveChanged();
}

// The input list decides again when the output has moved.
void SwitcherModel::followOutputWithMicrophone()
{
    const auto output = outputs_->currentID();
    if (!usesOutputsMicrophone() || !inputs_->isStarted() || output == microphoneFollowedOutput_)
        return;
    microphoneFollowedOutput_ = output;
    inputs_->applyPriority();
}

} // namespace quillmere

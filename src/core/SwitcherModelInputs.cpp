// The input side beside the output side: the output's microphone before the
// input list, and one notice for a plug that moved both defaults.
#include "core/SwitcherModel.h"

namespace quillmere {

namespace {

// The physical device behind an identity: a card's row adds "/<port>", a sink
// or source of a card "#<PCM device>", neither of which tells devices apart.
std::string_view physicalDevice(std::string_view identity)
{
    return identity.substr(0, identity.find_first_of("/#"));
}

constexpr const char* separator = " \u00b7 ";

} // namespace

void SwitcherModel::connectInputs()
{
    std::weak_ptr<SwitcherModel> weakModel = weak_from_this();
    inputs_->setLeadingDevice([weakModel](const std::vector<AudioDevice>&) -> std::optional<AudioDevice> {
        const auto model = weakModel.lock();
        if (!model || !model->usesOutputsMicrophone())
            return std::nullopt;
        return model->outputsMicrophone();
    });
    inputsObservation_ = inputs_->observe([weakModel] {
        if (const auto model = weakModel.lock()) {
            model->followInputChange();
            model->notifyObservers();
        }
    });
}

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
    inputs_->setUsesOutputsMicrophone(on);
}

// An input notice within the output's settling joins the output's; alone, it is
// told as it is. An input's withdrawal withdraws only what the input told: an
// output's notice in force stays.
void SwitcherModel::followInputChange()
{
    if (inputs_->changeCount() == toldInputChangeCount_)
        return;
    toldInputChangeCount_ = inputs_->changeCount();
    const auto& input = inputs_->lastChange();
    const bool outputTold = isSettling() && toldOutputChange_;
    std::optional<OutputChangeNotice> notice;
    if (outputTold) {
        notice = toldOutputChange_;
        if (input)
            notice->body += std::string(separator) + "microphone " + input->title;
    } else if (input) {
        notice = input;
    } else if (!inputNoticeStandsAlone_) {
        return;
    }
    inputNoticeStandsAlone_ = !outputTold && input.has_value();
    lastOutputChange_ = std::move(notice);
    ++outputChangeCount_;
}

} // namespace quillmere

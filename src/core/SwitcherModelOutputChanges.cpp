// Telling the user when automatic switching moved the default output, together
// with the input when it moved in the same burst: a headset's both halves are
// one notice, not two.
#include "core/SwitcherModel.h"

namespace quillmere {

namespace {

constexpr const char* microphoneSeparator = " \u00b7 microphone ";

} // namespace

void SwitcherModel::setNotifiesOutputChanges(bool on)
{
    if (notifiesOutputChanges_ == on)
        return;
    notifiesOutputChanges_ = on;
    notifyObservers();
}

void SwitcherModel::followOutputChange()
{
    if (outputs_->changeCount() == toldOutputChangeCount_)
        return;
    toldOutputChangeCount_ = outputs_->changeCount();
    auto notice = outputs_->lastChange();
    if (const auto& input = inputs_->lastChange(); input && inputs_->isSettling()) {
        if (notice)
            notice->body += microphoneSeparator + input->title;
        else
            notice = input;
    }
    inputNoticeStandsAlone_ = !outputs_->lastChange() && notice;
    lastOutputChange_ = std::move(notice);
    ++outputChangeCount_;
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
    const auto& output = outputs_->lastChange();
    const bool outputTold = outputs_->isSettling() && output;
    std::optional<OutputChangeNotice> notice;
    if (outputTold) {
        notice = output;
        if (input)
            notice->body += microphoneSeparator + input->title;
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

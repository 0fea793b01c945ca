/*
 * Binds one direction's engine to its wording, so that the same list page can serve outputs and
 * inputs. The two factories choose the pair; errorMessage and retry then tell the directions apart
 * by comparing the engine's address with the model's output engine, since monitoring belongs to
 * the model.
 */
#include "panel/PriorityListSource.h"

#include "core/DeviceSwitcher.h"
#include "core/SwitcherModel.h"

namespace quillmere {

namespace {

// The values follow the field order of PriorityListWords. All are strings, so a swapped pair would
// still compile. Sources keep a reference to these constants, which live as long as the program.
const PriorityListWords outputWords{
    QStringLiteral("output"),
    QStringLiteral("No output devices yet"),
    QStringLiteral("Connect headphones, speakers, or a display. Each one appears here so you can rank it."),
    QStringLiteral("The output is left unchanged until a device in your list connects, or you include one from "
                   "its ⋯ menu."),
    QStringLiteral("Drag to set priority. The first available output is used."),
    QStringLiteral("No output connected"),
    QStringLiteral("speaker.slash"),
    QString(),
};

const PriorityListWords inputWords{
    QStringLiteral("input"),
    QStringLiteral("No input devices yet"),
    QStringLiteral("Connect a headset, a webcam, or a microphone. Each one appears here so you can rank it."),
    QStringLiteral("The input is left unchanged until a device in your list connects, or you include one from "
                   "its ⋯ menu."),
    QStringLiteral("Drag to set priority. The first available input is used."),
    QStringLiteral("No input connected"),
    QStringLiteral("mic.slash"),
    // A transport's symbol is a speaker or headphones: a microphone says which list this is.
    QStringLiteral("mic"),
};

} // namespace

std::unique_ptr<PriorityListSource> PriorityListSource::outputsOf(SwitcherModel& model)
{
    // The constructor is private, so std::make_unique couldn't call it.
    return std::unique_ptr<PriorityListSource>(new PriorityListSource(model, model.outputs(), outputWords));
}

std::unique_ptr<PriorityListSource> PriorityListSource::inputsOf(SwitcherModel& model)
{
    return std::unique_ptr<PriorityListSource>(new PriorityListSource(model, model.inputs(), inputWords));
}

PriorityListSource::PriorityListSource(SwitcherModel& model, DeviceSwitcher& list, const PriorityListWords& words)
    : model_(model)
    , list_(list)
    , words_(words)
{
}

Observable& PriorityListSource::observable() const
{
    return model_;
}

std::optional<std::string> PriorityListSource::errorMessage() const
{
    // The list's own error comes first and hides a monitoring error until it is gone.
    if (list_.errorMessage())
        return list_.errorMessage();
    // Monitoring is one for both directions; the output page tells of it.
    if (&list_ == &model_.outputs())
        return model_.monitoringError();
    return std::nullopt;
}

void PriorityListSource::retry() const
{
    // The model's retry covers the monitoring whose error the output list may be showing.
    if (&list_ == &model_.outputs())
        model_.retry();
    else
        list_.retry();
}

bool PriorityListSource::isControlBlocked() const
{
    return list_.blockReason().has_value();
}

} // namespace quillmere

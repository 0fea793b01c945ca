/*
 * Turns the routing controller's applications, the devices and the search text into rows, and
 * announces the difference from the rows before. update() works out the complete new list each
 * time; setRows() then matches old and new by application id and reports removals, insertions and
 * changes one row at a time, or a reset when the order changed. The static functions depend on
 * their arguments alone and leave the model as it is. The choices are stored before any row is
 * announced, because outputText() combines both and a view may read it while handling the signal.
 */
#include "ApplicationOutputsModel.h"

#include "AmpSelectionList.h"
#include "AmpSelector.h"
#include "EngineText.h"

#include "core/ApplicationRoutingController.h"
#include "core/LocalizedCompare.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace quillmere {

// Everything shown is copied into the rows and choices, so the arguments need to live only for
// this call.
void ApplicationOutputsModel::update(const ApplicationRoutingController& routing,
                                     const std::vector<AudioDevice>& devices,
                                     const std::vector<ProfileApplication>& installed, const QString& search)
{
    auto choices = outputChoices(devices);
    const bool choicesChanged = choices != choices_;
    choices_ = std::move(choices);
    std::vector<ApplicationOutputState> rows;
    for (const auto& application : visibleApplications(routing.applications(), installed, search))
        rows.push_back(stateOf(application, routing, devices));
    setRows(std::move(rows));
    // The shown output of an unassigned row comes from the choices.
    if (choicesChanged && !rows_.empty())
        emit dataChanged(index(0), index(int(rows_.size()) - 1));
}

// Each id may occur once in the new list, which visibleApplications() ensures. With old rows A B D
// and new rows A C D, B is removed first, A and D are found in order, and C is then inserted at 1;
// the view can keep D as its current row throughout.
void ApplicationOutputsModel::setRows(std::vector<ApplicationOutputState> rows)
{
    std::unordered_set<std::string> staying;
    for (const auto& row : rows)
        staying.insert(row.application.id);
    // Goes from the end, so erasing a row doesn't shift the ones still to be visited.
    for (int row = int(rows_.size()) - 1; row >= 0; --row) {
        if (staying.contains(rows_[std::size_t(row)].application.id))
            continue;
        beginRemoveRows({}, row, row);
        rows_.erase(rows_.begin() + row);
        endRemoveRows();
    }
    // What is left keeps its order in the new list, unless a name changed its place.
    std::size_t kept = 0;
    // Counts how many of the remaining rows turn up in the new list in the same order. Old A B
    // against new B A finds only A, so the count is 1 instead of 2 and the order has changed.
    for (const auto& row : rows)
        if (kept < rows_.size() && rows_[kept].application.id == row.application.id)
            ++kept;
    // The steps below can insert and update but not move, so a changed order has to be a reset,
    // which costs the view its current row.
    if (kept != rows_.size()) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    // Before each step, the rows ahead of this position already equal the new list. As the
    // remaining rows are in order, a different id here can only be a new application, and
    // inserting it pushes the others along to meet their match later.
    for (std::size_t at = 0; at < rows.size(); ++at) {
        if (at < rows_.size() && rows_[at].application.id == rows[at].application.id) {
            // An unchanged row sends no signal and so causes no repaint.
            if (!(rows_[at] == rows[at])) {
                rows_[at] = std::move(rows[at]);
                emit dataChanged(index(int(at)), index(int(at)));
            }
            continue;
        }
        beginInsertRows({}, int(at), int(at));
        rows_.insert(rows_.begin() + std::ptrdiff_t(at), std::move(rows[at]));
        endInsertRows();
    }
}

int ApplicationOutputsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a row has no children, so a valid parent counts none.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ApplicationOutputsModel::data(const QModelIndex& index, int role) const
{
    // Only the texts for tooltips and assistive technologies go through roles; the delegate reads
    // the full row through state().
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto& row = rows_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        return fromUtf8(row.application.name);
    case Qt::AccessibleDescriptionRole: {
        // Read as the application with its output, and its status when one shows.
        QString description = outputText(index.row());
        if (!row.statusLine.isEmpty())
            description += QStringLiteral(", ") + row.statusLine;
        return description;
    }
    default:
        return {};
    }
}

std::optional<int> ApplicationOutputsModel::rowOf(const QString& applicationID) const
{
    const auto id = applicationID.toStdString();
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [&](const ApplicationOutputState& row) { return row.application.id == id; });
    return found == rows_.end() ? std::nullopt : std::optional(int(found - rows_.begin()));
}

QString ApplicationOutputsModel::outputText(int row) const
{
    // A row out of range throws here instead of reading past the end.
    const auto& state = rows_.at(std::size_t(row));
    return AmpSelector::shownText(choices_, state.selection, state.displayTitle);
}

QString ApplicationOutputsModel::outputTitle(int row) const
{
    return fromUtf8(rows_.at(std::size_t(row)).application.name) + QStringLiteral(" output");
}

AmpChoices ApplicationOutputsModel::outputChoices(const std::vector<AudioDevice>& devices)
{
    std::vector<const AudioDevice*> sorted;
    sorted.reserve(devices.size());
    for (const auto& device : devices)
        sorted.push_back(&device);
    // Sorts pointers to avoid copying devices; they stay valid because the vector isn't changed
    // here. Virtual "Cable" with ordinary "Speakers" and "Headset" gives Unchanged, Headset,
    // Speakers, Cable.
    std::stable_sort(sorted.begin(), sorted.end(), [](const AudioDevice* a, const AudioDevice* b) {
        const bool aVirtual = a->transport == DeviceTransport::virtual_;
        const bool bVirtual = b->transport == DeviceTransport::virtual_;
        // When just one of the two is virtual, a comes first exactly if b is that one.
        if (aVirtual != bVirtual)
            return bVirtual;
        return localizedStandardLess(a->name, b->name);
    });
    AmpChoices choices;
    choices.append({originalChoiceID, QStringLiteral("Unchanged"), QStringLiteral("Keep the app’s own output")});
    for (const AudioDevice* device : sorted) {
        const bool isVirtual = device->transport == DeviceTransport::virtual_;
        // The uid is the choice's id, the same value stateOf() stores as the selection, so the two
        // can be matched.
        choices.append({fromUtf8(device->uid), fromUtf8(device->name),
                        isVirtual ? std::optional(QStringLiteral("Virtual device")) : std::nullopt});
    }
    return choices;
}

std::vector<ProfileApplication> ApplicationOutputsModel::visibleApplications(
    const std::vector<ProfileApplication>& routed, const std::vector<ProfileApplication>& installed,
    const QString& search)
{
    // A search of spaces alone counts as none and leaves out the installed applications.
    const std::string query = search.trimmed().toStdString();
    const LocalizedContains contains(query);
    std::vector<ProfileApplication> visible;
    std::set<std::string, std::less<>> seen;
    const auto add = [&](const ProfileApplication& application) {
        // The id is noted before the filter runs. The routed entry therefore decides for its id,
        // even when it doesn't match the search, and an installed entry with the same id is
        // skipped.
        if (!seen.insert(application.id).second)
            return;
        if (!query.empty() && !contains(application.name) && !contains(application.id))
            return;
        visible.push_back(application);
    };
    for (const auto& application : routed)
        add(application);
    if (!query.empty()) {
        for (const auto& application : installed)
            add(application);
    }
    // Stable, so applications whose names compare equal keep the order in which they were added.
    std::stable_sort(visible.begin(), visible.end(), [](const ProfileApplication& a, const ProfileApplication& b) {
        return localizedStandardLess(a.name, b.name);
    });
    return visible;
}

ApplicationOutputState ApplicationOutputsModel::stateOf(const ProfileApplication& application,
                                                        const ApplicationRoutingController& routing,
                                                        const std::vector<AudioDevice>& devices)
{
    ApplicationOutputState state;
    state.application = application;
    state.selection = originalChoiceID;
    state.selectorTooltip = QStringLiteral("Keep the app’s own output");
    const auto& assignments = routing.assignments();
    const auto assignment = std::find_if(assignments.begin(), assignments.end(), [&](const ApplicationOutput& output) {
        return output.applicationID == application.id;
    });
    // An application without an assignment keeps the defaults: Unchanged, no status line, and
    // connected, so that no warning appears.
    if (assignment == assignments.end())
        return state;
    state.hasAssignment = true;
    const AudioDevice* device = nullptr;
    if (assignment->deviceUID) {
        for (const auto& candidate : devices) {
            if (candidate.uid == *assignment->deviceUID) {
                device = &candidate;
                break;
            }
        }
        // The saved uid stays the selection even when no such device is present; the row then
        // picks the device up again when it returns.
        state.selection = fromUtf8(*assignment->deviceUID);
    }
    // The title prefers the device's present name, then the name saved with the assignment, then a
    // general text.
    state.isConnected = device != nullptr;
    if (device)
        state.displayTitle = fromUtf8(device->name);
    else if (assignment->deviceName)
        state.displayTitle = fromUtf8(*assignment->deviceName);
    else
        state.displayTitle = QStringLiteral("Disconnected output");
    if (assignment->deviceName)
        state.selectorTooltip = fromUtf8(*assignment->deviceName);

    // While routing is off, statuses are passed over by acting as if none was found, so leftover
    // ones don't show.
    const auto status = routing.isEnabled() ? routing.statuses().find(application.id) : routing.statuses().end();
    using Kind = ApplicationRouteStatus::Kind;
    // A missing device comes before whatever the status says. A disconnected status gives the same
    // warning even while the device is still listed.
    if (!state.isConnected || (status != routing.statuses().end() && status->second.kind == Kind::disconnected)) {
        state.statusLine = QStringLiteral("Output disconnected · original output kept");
        state.isWarning = true;
    } else if (status != routing.statuses().end()) {
        // These texts are not warnings, so they show without the symbol and in the secondary
        // colour. Disconnected was dealt with above and is named only to keep the switch complete.
        switch (status->second.kind) {
        case Kind::waiting:
            state.statusLine = QStringLiteral("Waiting for application audio");
            break;
        case Kind::failed:
            state.statusLine = fromUtf8(status->second.detail);
            break;
        case Kind::routing: // the selector names the output
        case Kind::disconnected:
            break;
        }
    }
    return state;
}

} // namespace quillmere

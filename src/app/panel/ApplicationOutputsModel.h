#pragma once

#include "AmpChoice.h"

#include "core/Devices.h"
#include "core/ProfileApplication.h"

#include <QAbstractListModel>

#include <optional>
#include <vector>

namespace quillmere {

class ApplicationRoutingController;

// What one application's row shows.
struct ApplicationOutputState {
    ProfileApplication application;
    bool hasAssignment = false;
    bool isConnected = true;
    QString selection;
    std::optional<QString> displayTitle;
    QString selectorTooltip;
    // The second line, and whether it is the disconnected warning.
    QString statusLine;
    bool isWarning = false;

    bool operator==(const ApplicationOutputState&) const = default;
};

// The application page's list: the applications listed for the search, each
// with its output. Changes arrive as row insertions, removals and data
// changes, so the view keeps its current row and scroll position.
class ApplicationOutputsModel : public QAbstractListModel {
    Q_OBJECT
public:
    static inline const QString originalChoiceID = QStringLiteral("original");

    using QAbstractListModel::QAbstractListModel;

    // Reads the listed applications and their outputs from the controller and the devices.
    void update(const ApplicationRoutingController& routing, const std::vector<AudioDevice>& devices,
                const std::vector<ProfileApplication>& installed, const QString& search);

    int rowCount(const QModelIndex& parent = {}) const override;
    // The name (also as tooltip and accessible name); the output shown and the
    // status line as accessible description.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const ApplicationOutputState& state(int row) const { return rows_.at(std::size_t(row)); }
    const std::vector<ApplicationOutputState>& rows() const { return rows_; }
    std::optional<int> rowOf(const QString& applicationID) const;
    const AmpChoices& choices() const { return choices_; }
    // The text on the row's output selector.
    QString outputText(int row) const;
    // The title of the row's output list: "<name> output".
    QString outputTitle(int row) const;

    // The selector options: "Unchanged", then the devices, virtual ones last.
    static AmpChoices outputChoices(const std::vector<AudioDevice>& devices);
    // The applications listed for a search: running and assigned ones, plus
    // installed ones while a search is typed; each id once, by name.
    static std::vector<ProfileApplication> visibleApplications(const std::vector<ProfileApplication>& routed,
                                                               const std::vector<ProfileApplication>& installed,
                                                               const QString& search);
    static ApplicationOutputState stateOf(const ProfileApplication& application,
                                          const ApplicationRoutingController& routing,
                                          const std::vector<AudioDevice>& devices);

private:
    void setRows(std::vector<ApplicationOutputState> rows);

    std::vector<ApplicationOutputState> rows_;
    AmpChoices choices_;
};

} // namespace quillmere

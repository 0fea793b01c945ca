/*
 * Decides which profile's list is in force: one the user selected, or one brought in by
 * application rules. Selecting a profile turns the rules off, and turning the rules on clears the
 * selection. Edits that may change the outcome indirectly note the active profile first, then
 * edit, notify and save, and refresh if a different profile is active afterwards. Before the model
 * is started nothing here refreshes.
 */
#include "core/SwitcherModel.h"

#include "core/BuildInfo.h"
#include "core/ProfileName.h"
#include "core/RandomUUID.h"

#include <algorithm>

// Profiles, application rules and the running applications that activate them.
namespace quillmere {

namespace {

// Gives end() for an unknown id. The iterator points into the vector, so use it before adding or
// removing records.
template <typename Record>
auto findByID(std::vector<Record>& records, const std::string& id)
{
    return std::find_if(records.begin(), records.end(), [&](const Record& record) { return record.id == id; });
}

bool hasProfile(const SwitchPreferences& preferences, const std::string& id)
{
    return std::any_of(preferences.profiles.begin(), preferences.profiles.end(),
                       [&](const AudioProfile& profile) { return profile.id == id; });
}

} // namespace

std::string SwitcherModel::normalizedProfileName(std::string_view name)
{
    // The namespace has to be spelled out: without it the name would find this method again and
    // call itself without end.
    return quillmere::normalizedProfileName(name);
}

// before has to be read ahead of the edit; read later, it would equal the new value and the
// refresh would be missed.
void SwitcherModel::refreshIfActiveProfileChanged(const std::optional<std::string>& before)
{
    if (isStarted_ && activeProfileID() != before)
        refresh(true);
}

// No id is valid and means that no profile is selected, with the rules off as well. An unknown id
// changes nothing.
void SwitcherModel::selectProfile(const std::optional<std::string>& id)
{
    if (id && !hasProfile(preferences_, *id))
        return;
    preferences_.selectedProfileID = id;
    preferences_.followsApplicationRules = false;
    notifyObservers();
    save();
    if (isStarted_)
        refresh(true);
}

void SwitcherModel::useApplicationRules()
{
    preferences_.followsApplicationRules = true;
    preferences_.selectedProfileID.reset();
    notifyObservers();
    save();
    if (isStarted_)
        refresh(true);
}

// The new profile starts as a copy of the list and sound setting in force, so selecting it keeps
// the same priorities. Nothing is created when the normalised name is empty.
std::optional<std::string> SwitcherModel::createProfile(std::string_view name)
{
    auto normalized = quillmere::normalizedProfileName(name);
    if (normalized.empty())
        return std::nullopt;
    AudioProfile profile;
    profile.id = randomUUIDString();
    profile.name = std::move(normalized);
    profile.devices = activeDevicePreferences();
    profile.followSystemSounds = activeFollowSystemSounds();
    const auto id = profile.id;
    preferences_.profiles.push_back(std::move(profile));
    notifyObservers();
    // Comes after the push_back, because selectProfile() turns down ids that aren't stored yet. It
    // also does the saving for both steps.
    selectProfile(id);
    return id;
}

// The id stays the same, so rules and the selection still point to the profile.
void SwitcherModel::renameProfile(const std::string& id, std::string_view name)
{
    auto normalized = quillmere::normalizedProfileName(name);
    if (normalized.empty())
        return;
    const auto profile = findByID(preferences_.profiles, id);
    if (profile == preferences_.profiles.end())
        return;
    profile->name = std::move(normalized);
    notifyObservers();
    save();
}

// Takes the profile's rules and a selection of it along, so that neither refers to an id that is
// gone. The rules mode itself stays as it was.
void SwitcherModel::deleteProfile(const std::string& id)
{
    const auto before = activeProfileID();
    std::erase_if(preferences_.profiles, [&](const AudioProfile& profile) { return profile.id == id; });
    std::erase_if(preferences_.appRules, [&](const ApplicationProfileRule& rule) { return rule.profileID == id; });
    if (preferences_.selectedProfileID == id)
        preferences_.selectedProfileID.reset();
    notifyObservers();
    save();
    refreshIfActiveProfileChanged(before);
}

// Keeps one rule per application. A second call for the same application gives its rule the new
// profile and name but leaves its id, place and enabled state, so a disabled rule stays disabled.
// A new rule goes to the end, enabled.
void SwitcherModel::setApplicationRule(const std::string& applicationID, const std::string& appName,
                                       const std::string& profileID)
{
    // This program's own builds never get a rule.
    if (applicationID.empty() || applicationID.starts_with(buildInfo::organisationPrefix() + "."))
        return;
    if (!hasProfile(preferences_, profileID))
        return;
    const auto before = activeProfileID();
    auto& rules = preferences_.appRules;
    const auto existing = std::find_if(rules.begin(), rules.end(), [&](const ApplicationProfileRule& rule) {
        return rule.applicationID == applicationID;
    });
    if (existing != rules.end()) {
        existing->profileID = profileID;
        existing->appName = appName;
    } else {
        rules.push_back(ApplicationProfileRule{randomUUIDString(), applicationID, appName, profileID, true});
    }
    notifyObservers();
    save();
    refreshIfActiveProfileChanged(before);
}

void SwitcherModel::setRuleEnabled(const std::string& id, bool enabled)
{
    const auto rule = findByID(preferences_.appRules, id);
    if (rule == preferences_.appRules.end())
        return;
    const auto before = activeProfileID();
    rule->isEnabled = enabled;
    notifyObservers();
    save();
    refreshIfActiveProfileChanged(before);
}

void SwitcherModel::removeRule(const std::string& id)
{
    const auto before = activeProfileID();
    std::erase_if(preferences_.appRules, [&](const ApplicationProfileRule& rule) { return rule.id == id; });
    notifyObservers();
    save();
    refreshIfActiveProfileChanged(before);
}

// Swaps two rules and leaves those between them in place: A moved by 2 in A, B, C gives C, B, A. A
// target outside the list changes nothing.
void SwitcherModel::moveRule(const std::string& id, int offset)
{
    auto& rules = preferences_.appRules;
    const auto rule = findByID(rules, id);
    if (rule == rules.end())
        return;
    const auto position = rule - rules.begin();
    // Signed and wide, so that a step above the first rule shows up as -1 and is caught below.
    const auto target = static_cast<long long>(position) + offset;
    if (target < 0 || target >= static_cast<long long>(rules.size()))
        return;
    const auto before = activeProfileID();
    std::swap(rules[static_cast<std::size_t>(position)], rules[static_cast<std::size_t>(target)]);
    notifyObservers();
    save();
    refreshIfActiveProfileChanged(before);
}

// An unchanged set returns early, so repeated reports neither notify observers nor refresh.
void SwitcherModel::updateRunningApplications(const std::set<std::string>& bundleIDs)
{
    if (bundleIDs == runningApplicationBundleIDs_)
        return;
    const auto before = activeProfileID();
    runningApplicationBundleIDs_ = bundleIDs;
    notifyObservers();
    // The first report arrives before start(); start() refreshes anyway.
    if (!isStarted_)
        return;
    refreshIfActiveProfileChanged(before);
}

// Turns the profile in force into the shared list and leaves profile mode. Both conditions are
// cleared at the end, so a second call returns at once. If the rules are on but no profile is
// active, the shared list stays as it is.
void SwitcherModel::migrateToIndependentAppOutputs()
{
    if (!preferences_.selectedProfileID && !preferences_.followsApplicationRules)
        return;
    if (const auto index = activeProfileIndex()) {
        // Copies first: the profile stays stored.
        auto devices = preferences_.profiles[*index].devices;
        const bool followSystemSounds = preferences_.profiles[*index].followSystemSounds;
        preferences_.devices = std::move(devices);
        preferences_.followSystemSounds = followSystemSounds;
    }
    // Cleared only after the copy, since the active profile is worked out from the selection and
    // the rules. The output isn't refreshed here.
    preferences_.selectedProfileID.reset();
    preferences_.followsApplicationRules = false;
    notifyObservers();
    save();
}

} // namespace quillmere

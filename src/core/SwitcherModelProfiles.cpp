/*
 * Keeps the stored profiles and the rules that tie applications to them, and refreshes the model
 * when another profile becomes active. Stored changes go through outputs_->edit. Where an edit may
 * or may not affect the active profile, the method reads activeProfileID() first and passes it to
 * refreshIfActiveProfileChanged() afterwards; read after the edit, the two ids would always match.
 * Explicit selections refresh without that comparison. Before the model is started, changes are
 * stored but nothing is refreshed.
 */
#include "core/SwitcherModel.h"

#include "core/BuildInfo.h"
#include "core/ProfileName.h"
#include "core/RandomUUID.h"

#include <algorithm>

// Profiles, application rules and the running applications that activate them.
namespace quillmere {

namespace {

// Returns end() when no record has the id, so callers that dereference the result must have made
// sure of a match first.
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
    // The qualifier picks the free function: inside the class the bare name finds this member,
    // which would call itself.
    return quillmere::normalizedProfileName(name);
}

// Compares ids only: an edit that alters the active profile's content but not which one is active
// causes no refresh. Two absent ids count as equal.
void SwitcherModel::refreshIfActiveProfileChanged(const std::optional<std::string>& before)
{
    if (isStarted() && activeProfileID() != before)
        refresh(true);
}

// An absent id is accepted and means no profile; an id that no profile has is ignored. Either
// accepted choice also turns the application rules off, so a running application doesn't override
// it.
void SwitcherModel::selectProfile(const std::optional<std::string>& id)
{
    if (id && !hasProfile(preferences(), *id))
        return;
    outputs_->edit([&](SwitchPreferences& preferences) {
        preferences.selectedProfileID = id;
        preferences.followsApplicationRules = false;
    });
    if (isStarted())
        refresh(true);
}

void SwitcherModel::useApplicationRules()
{
    outputs_->edit([](SwitchPreferences& preferences) {
        preferences.followsApplicationRules = true;
        preferences.selectedProfileID.reset();
    });
    if (isStarted())
        refresh(true);
}

// The new profile starts as a copy of the list and system-sounds setting in force now. Returns
// nothing, and stores nothing, when the name is empty after normalising.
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
    // Copied before the edit moves the profile away; the selection and the return value still need
    // it.
    const auto id = profile.id;
    // Made and selected in one edit.
    outputs_->edit([&](SwitchPreferences& preferences) {
        preferences.profiles.push_back(std::move(profile));
        preferences.selectedProfileID = id;
        preferences.followsApplicationRules = false;
    });
    if (isStarted())
        refresh(true);
    return id;
}

void SwitcherModel::renameProfile(const std::string& id, std::string_view name)
{
    auto normalized = quillmere::normalizedProfileName(name);
    if (normalized.empty() || !hasProfile(preferences(), id))
        return;
    // The hasProfile check above guarantees a match, so the iterator can be dereferenced.
    outputs_->edit(
        [&](SwitchPreferences& preferences) { findByID(preferences.profiles, id)->name = std::move(normalized); });
}

void SwitcherModel::deleteProfile(const std::string& id)
{
    const auto before = activeProfileID();
    outputs_->edit([&](SwitchPreferences& preferences) {
        std::erase_if(preferences.profiles, [&](const AudioProfile& profile) { return profile.id == id; });
        // Rules pointing at the profile go in the same edit, so none is left naming a profile that
        // is gone.
        std::erase_if(preferences.appRules, [&](const ApplicationProfileRule& rule) { return rule.profileID == id; });
        if (preferences.selectedProfileID == id)
            preferences.selectedProfileID.reset();
    });
    refreshIfActiveProfileChanged(before);
}

// Keeps one rule for each application: a second call for the same applicationID redirects the
// existing rule instead of adding another.
void SwitcherModel::setApplicationRule(const std::string& applicationID, const std::string& appName,
                                       const std::string& profileID)
{
    // This program's own builds never get a rule.
    if (applicationID.empty() || applicationID.starts_with(buildInfo::organisationPrefix() + "."))
        return;
    if (!hasProfile(preferences(), profileID))
        return;
    const auto before = activeProfileID();
    outputs_->edit([&](SwitchPreferences& preferences) {
        auto& rules = preferences.appRules;
        const auto existing = std::find_if(rules.begin(), rules.end(), [&](const ApplicationProfileRule& rule) {
            return rule.applicationID == applicationID;
        });
        if (existing != rules.end()) {
            // The rule keeps its id, its place in the order and its enabled state; a disabled rule
            // stays disabled when it gets another profile.
            existing->profileID = profileID;
            existing->appName = appName;
        } else {
            rules.push_back(ApplicationProfileRule{randomUUIDString(), applicationID, appName, profileID, true});
        }
    });
    refreshIfActiveProfileChanged(before);
}

void SwitcherModel::setRuleEnabled(const std::string& id, bool enabled)
{
    const auto& rules = preferences().appRules;
    if (std::none_of(rules.begin(), rules.end(), [&](const ApplicationProfileRule& rule) { return rule.id == id; }))
        return;
    const auto before = activeProfileID();
    outputs_->edit([&](SwitchPreferences& preferences) { findByID(preferences.appRules, id)->isEnabled = enabled; });
    refreshIfActiveProfileChanged(before);
}

void SwitcherModel::removeRule(const std::string& id)
{
    const auto before = activeProfileID();
    outputs_->edit([&](SwitchPreferences& preferences) {
        std::erase_if(preferences.appRules, [&](const ApplicationProfileRule& rule) { return rule.id == id; });
    });
    refreshIfActiveProfileChanged(before);
}

// Swaps two rules rather than shifting those between: with A, B, C, moving A by 2 gives C, B, A. A
// target outside the list changes nothing.
void SwitcherModel::moveRule(const std::string& id, int offset)
{
    const auto& rules = preferences().appRules;
    const auto rule =
        std::find_if(rules.begin(), rules.end(), [&](const ApplicationProfileRule& each) { return each.id == id; });
    if (rule == rules.end())
        return;
    const auto position = static_cast<std::size_t>(rule - rules.begin());
    // Signed, so that moving the first rule up gives -1 and is rejected below; in size_t it would
    // wrap to a huge index.
    const auto target = static_cast<long long>(position) + offset;
    if (target < 0 || target >= static_cast<long long>(rules.size()))
        return;
    const auto before = activeProfileID();
    outputs_->edit([&](SwitchPreferences& preferences) {
        std::swap(preferences.appRules[position], preferences.appRules[static_cast<std::size_t>(target)]);
    });
    refreshIfActiveProfileChanged(before);
}

void SwitcherModel::updateRunningApplications(const std::set<std::string>& bundleIDs)
{
    if (bundleIDs == runningApplicationBundleIDs_)
        return;
    // Must be read before the new set is stored, since the running applications help decide which
    // profile is active.
    const auto before = activeProfileID();
    runningApplicationBundleIDs_ = bundleIDs;
    notifyObservers();
    // The first report arrives before start(); start() refreshes anyway.
    if (!isStarted())
        return;
    refreshIfActiveProfileChanged(before);
}

// Folds the active profile into the top-level list and leaves neither a selection nor rule
// following. A second call therefore returns at the first check.
void SwitcherModel::migrateToIndependentAppOutputs()
{
    if (!preferences().selectedProfileID && !preferences().followsApplicationRules)
        return;
    // Looked up before the edit, which clears the very settings that make a profile active.
    // Without an active profile the top-level list stays as it is.
    const auto index = activeProfileIndex();
    outputs_->edit([&](SwitchPreferences& preferences) {
        if (index) {
            // Copies first: the profile stays stored.
            auto devices = preferences.profiles[*index].devices;
            const bool followSystemSounds = preferences.profiles[*index].followSystemSounds;
            preferences.devices = std::move(devices);
            preferences.followSystemSounds = followSystemSounds;
        }
        preferences.selectedProfileID.reset();
        preferences.followsApplicationRules = false;
    });
}

} // namespace quillmere

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What a run needs to give back the streams it moved when it was killed
// before releasing them: a small file per server and run in the user's
// runtime folder, replaced as a whole (written aside, then renamed) whenever
// the routed streams change, and gone when none is routed. A run reads the
// files of its server whose writer is no longer running (and its own), never
// those of another run that still routes.
//
// A stream index means something only for the server lifetime it came from:
// the file names the server's start cookie, and each stream its process and,
// on PipeWire, its node serial, so that a restarted server's new streams are
// never taken for the old ones.
namespace quillmere {

struct JournalStream {
    std::uint32_t index = 0;
    std::int32_t processID = 0;
    std::string serial;
    std::string target; // the route's output
    std::optional<std::string> ownSink; // where it played on its own; absent: it followed the default
    std::string restoreGroup; // PulseAudio's group memory the moves changed; empty for none
    std::optional<std::string> original; // what that memory named before any route
    bool operator==(const JournalStream&) const = default;
};

class RoutingJournal {
public:
    // The files of the server are named from `base`; empty: nothing is kept.
    explicit RoutingJournal(std::filesystem::path base = {});

    // The name the files of a server address (libpulse's default when absent)
    // begin with, in the runtime folder; empty when there is no runtime folder.
    static std::filesystem::path fileFor(const std::optional<std::string>& server);
    static std::filesystem::path fileFor(const std::filesystem::path& folder, const std::optional<std::string>& server);

    // The streams that runs no longer running (and this one) left for the server
    // lifetime of this cookie. Their files are removed at the next write: from
    // then on this run's file holds what is still to be done.
    std::vector<JournalStream> read(std::uint32_t cookie);
    // Replaces this run's file; removes it when there is nothing to keep. Returns false when it couldn't.
    bool write(std::uint32_t cookie, const std::vector<JournalStream>& streams);

private:
    void removeTaken();

    std::filesystem::path base_;
    std::filesystem::path file_;
    std::vector<std::filesystem::path> taken_; // other runs' files read
    std::optional<std::string> written_; // what the file holds, when this run wrote it
};

} // namespace quillmere

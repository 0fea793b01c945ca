/*
 * Stores routed streams in a text file per journal object and collects those that ended runs left
 * behind. A file holds a header, the server's cookie, its owner process and one tab-separated line
 * per stream. Reading gathers the streams of matching files and queues the files of other, ended
 * runs in taken_; they are deleted only after a later write succeeds, so a crash in between loses
 * no records. Writing replaces the whole file through a temporary one, and an empty list removes
 * it.
 */
#include "audio/RoutingJournal.h"

#include "core/BuildInfo.h"
#include "core/RandomUUID.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace quillmere {

namespace {

constexpr auto header = "routed-streams 1";

// Fields are separated by tabs: anything that could split one is escaped as %XX.
std::string encode(const std::string& text)
{
    // Escaping everything up to the space covers tab and newline, so a value can break neither a
    // field nor a line, and escaping '%' keeps decoding unambiguous: "a b%" becomes "a%20b%25".
    // The unsigned type keeps bytes from 0x80 up from comparing as negative; they pass unchanged.
    std::string encoded;
    for (const unsigned char c : text) {
        if (c <= ' ' || c == '%' || c == 0x7f) {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            encoded += escape;
        } else {
            encoded += static_cast<char>(c);
        }
    }
    return encoded;
}

std::optional<std::string> decode(const std::string& field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            text += field[i];
            continue;
        }
        // Both digits must be there: in "ab%4" the '%' is at 2 and 2 + 2 reaches the size of 4, so
        // the field is rejected.
        if (i + 2 >= field.size())
            return std::nullopt;
        const auto hex = field.substr(i + 1, 2);
        char* end = nullptr;
        const auto value = std::strtoul(hex.c_str(), &end, 16);
        if (hex.size() != 2 || end != hex.c_str() + 2)
            return std::nullopt;
        text += static_cast<char>(value);
        i += 2;
    }
    return text;
}

// "-" for absent, "=" and the text otherwise.
std::string optionalField(const std::optional<std::string>& value)
{
    return value ? "=" + encode(*value) : "-";
}

std::optional<std::optional<std::string>> parseOptional(const std::string& field)
{
    // The outer optional tells whether the field could be parsed, the inner one whether a value
    // was present: "-" is a valid absence, "=" a present but empty text, and anything without
    // either mark is malformed.
    if (field == "-")
        return std::optional<std::string>();
    if (field.empty() || field[0] != '=')
        return std::nullopt;
    if (auto text = decode(field.substr(1)))
        return std::optional<std::string>(std::move(*text));
    return std::nullopt;
}

std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        // Empty fields are kept, so a line with seven tabs always gives eight fields. On the last
        // one tab is npos, and substr cuts the huge length down to the rest of the line.
        const auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

std::string hexName(const std::string& text)
{
    // FNV-1a: stable across builds, unlike std::hash.
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return name;
}

// When the process started, in clock ticks since boot; 0 when it isn't running.
unsigned long long processStart(long processID)
{
    std::ifstream in("/proc/" + std::to_string(processID) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold spaces or ')', so fields are
    // counted from the last ')'.
    const auto afterName = stat.rfind(')');
    if (afterName == std::string::npos)
        return 0;
    // The fields after the name start with the third; the start time is the 22nd.
    std::istringstream fields(stat.substr(afterName + 1));
    std::string field;
    for (int number = 3; number <= 22 && fields >> field; ++number)
        if (number == 22)
            return std::strtoull(field.c_str(), nullptr, 10);
    return 0;
}

std::string ownerLine()
{
    static const auto start = processStart(getpid());
    return "owner\t" + std::to_string(getpid()) + "\t" + std::to_string(start);
}

// The file's writer is running: its process is there and started when it did.
bool ownerRuns(const std::string& line)
{
    const auto fields = split(line);
    if (fields.size() != 3 || fields[0] != "owner")
        return false;
    // Comparing start times keeps a reused process number from passing for the writer. A start of
    // 0 never counts as running, even when the file recorded 0 too.
    const long processID = std::strtol(fields[1].c_str(), nullptr, 10);
    const auto start = processStart(processID);
    return processID > 0 && start != 0 && std::to_string(start) == fields[2];
}

// Only a folder of this user's own that nobody else can write to, never a link to one:
// anything else could hand us streams to move, or take our writes elsewhere.
bool isPrivateFolder(const std::filesystem::path& folder)
{
    struct stat status { };
    // lstat looks at a link itself instead of following it, so a link fails the folder test even
    // when its destination would pass. The mode must be exactly 0700.
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid()
        && (status.st_mode & 0777) == 0700;
}

bool isOwnFile(const std::filesystem::path& file)
{
    struct stat status { };
    return ::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::getuid();
}

} // namespace

RoutingJournal::RoutingJournal(std::filesystem::path base)
    : base_(std::move(base))
{
    // The random ending gives each journal its own file, so runs sharing a base don't overwrite
    // each other. With an empty base file_ stays empty: reads return nothing and writes succeed
    // without touching the disk.
    if (!base_.empty())
        file_ = base_.string() + "." + randomUUIDString();
}

std::filesystem::path RoutingJournal::fileFor(const std::optional<std::string>& server)
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return fileFor(std::filesystem::path(runtime) / buildInfo::organisationPrefix(), server);
    // Without a runtime folder: a private folder in the user's cache.
    std::filesystem::path cache;
    if (const char* home = std::getenv("XDG_CACHE_HOME"); home && *home == '/')
        cache = home;
    else if (const char* user = std::getenv("HOME"); user && *user == '/')
        cache = std::filesystem::path(user) / ".cache";
    else
        return {};
    // Only the parent is made here, and a failure is left to show when writing. The private folder
    // itself is made by write, which gives it mode 0700.
    std::error_code error;
    std::filesystem::create_directories(cache, error);
    return fileFor(cache / (buildInfo::organisationPrefix() + ".run"), server);
}

std::filesystem::path RoutingJournal::fileFor(const std::filesystem::path& folder,
                                              const std::optional<std::string>& server)
{
    return folder / ("routed-streams-" + hexName(server.value_or("")));
}

std::vector<JournalStream> RoutingJournal::read(std::uint32_t cookie)
{
    if (base_.empty())
        return {};
    const auto prefix = base_.filename().string() + ".";
    std::vector<JournalStream> streams;
    if (!isPrivateFolder(base_.parent_path()))
        return streams;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base_.parent_path(), error)) {
        const auto name = entry.path().filename().string();
        // Files being written have one more dot.
        if (!name.starts_with(prefix) || name.find('.', prefix.size()) != std::string::npos)
            continue;
        if (!isOwnFile(entry.path()))
            continue;
        std::ifstream in(entry.path());
        std::string line;
        // This journal's own file is read like the others, so its streams can be returned again,
        // but it is never queued for deletion: write replaces or removes it.
        const bool own = entry.path() == file_;
        if (!std::getline(in, line) || line != header || !std::getline(in, line)) {
            if (!own)
                taken_.push_back(entry.path()); // damaged
            continue;
        }
        const bool sameLifetime = line == "cookie\t" + std::to_string(cookie);
        if (!std::getline(in, line))
            continue;
        // The owner is checked before the cookie decides anything, so a running program's file is
        // left alone even if it belongs to another server lifetime.
        if (!own && ownerRuns(line))
            continue; // another run's, which still routes
        if (!own)
            taken_.push_back(entry.path());
        if (!sameLifetime)
            continue; // another server lifetime: its streams are gone
        // Streams are gathered per file and added only if every line parsed: one bad line discards
        // the whole file's streams, not just the rest.
        std::vector<JournalStream> found;
        bool damaged = false;
        while (!damaged && std::getline(in, line)) {
            const auto fields = split(line);
            if (fields.size() != 8 || fields[0] != "stream") {
                damaged = true;
                break;
            }
            JournalStream stream;
            try {
                stream.index = static_cast<std::uint32_t>(std::stoul(fields[1]));
                stream.processID = static_cast<std::int32_t>(std::stol(fields[2]));
            } catch (const std::exception&) {
                damaged = true;
                break;
            }
            const auto serial = decode(fields[3]);
            const auto target = decode(fields[4]);
            const auto ownSink = parseOptional(fields[5]);
            const auto group = decode(fields[6]);
            const auto original = parseOptional(fields[7]);
            if (!serial || !target || !ownSink || !group || !original) {
                damaged = true;
                break;
            }
            stream.serial = *serial;
            stream.target = *target;
            stream.ownSink = *ownSink;
            stream.restoreGroup = *group;
            stream.original = *original;
            found.push_back(std::move(stream));
        }
        if (!damaged)
            streams.insert(streams.end(), found.begin(), found.end());
    }
    return streams;
}

bool RoutingJournal::write(std::uint32_t cookie, const std::vector<JournalStream>& streams)
{
    if (file_.empty())
        return true;
    std::string text;
    if (!streams.empty()) {
        text = std::string(header) + "\ncookie\t" + std::to_string(cookie) + "\n" + ownerLine() + "\n";
        for (const auto& stream : streams)
            text += "stream\t" + std::to_string(stream.index) + "\t" + std::to_string(stream.processID) + "\t"
                + encode(stream.serial) + "\t" + encode(stream.target) + "\t" + optionalField(stream.ownSink) + "\t"
                + encode(stream.restoreGroup) + "\t" + optionalField(stream.original) + "\n";
    }
    std::error_code error;
    // Unchanged content skips the disk, but files taken since the last write still have to go.
    if (written_ == text) {
        removeTaken();
        return true;
    }
    if (text.empty()) {
        if (!isPrivateFolder(file_.parent_path()))
            return true; // nothing of ours can be there
        // A file that is already missing sets no error here, so removing it twice counts as
        // success.
        std::filesystem::remove(file_, error);
        if (error)
            return false;
        written_ = text;
        removeTaken();
        return true;
    }
    const auto folder = file_.parent_path();
    // An existing folder is accepted at this point because the check below decides whether it may
    // be used.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    if (!isPrivateFolder(folder))
        return false; // somebody else's, or a link: nothing is written through it
    // The temporary file lies in the same folder so that rename can replace the journal in one
    // step; a reader sees the old content or the new, never half. Its additional dot makes read
    // skip it.
    std::string temporary = file_.string() + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return false;
    bool written = true;
    // A write may take only part of the text, so the loop goes on from done. An interrupted call
    // is repeated; any other error, or a count of 0, ends it as failed.
    for (std::size_t done = 0; done < text.size() && written;) {
        const auto count = ::write(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        written = count > 0;
        if (written)
            done += static_cast<std::size_t>(count);
    }
    // close comes first in the condition so that the descriptor is released even after a failed
    // write, and its own error counts as a failure too.
    written = ::close(fd) == 0 && written;
    if (!written || std::rename(temporary.c_str(), file_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Remembered only once the rename has succeeded, so after a failure the same text is not
    // mistaken for already written.
    written_ = text;
    removeTaken();
    return true;
}

void RoutingJournal::removeTaken()
{
    std::error_code error;
    // Deletion errors are ignored and the list is cleared anyway; a file that stays behind can be
    // found again by a later read.
    for (const auto& file : taken_)
        std::filesystem::remove(file, error);
    taken_.clear();
}

} // namespace quillmere

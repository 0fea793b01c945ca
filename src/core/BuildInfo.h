#pragma once

#include <string>

// Settings of the build, compiled in (the stand-in for a bundle's information keys).
namespace quillmere::buildInfo {

// Reverse-DNS prefix of the organisation, for example "org.quillmere".
const std::string& organisationPrefix();
// The project version shown to the user.
const std::string& version();
// True in a development build.
bool isDevelopmentBuild();

} // namespace quillmere::buildInfo

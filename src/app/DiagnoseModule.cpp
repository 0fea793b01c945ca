// The diagnose mode as a module the launcher loads only for --diagnose: the
// only part of the command line that talks to the sound server, so the verbs
// never load libpulse.
#include "Diagnose.h"

#include <iostream>

extern "C" __attribute__((visibility("default"))) int quillmereRunDiagnose()
{
    return quillmere::runDiagnose(std::cout, std::cerr);
}

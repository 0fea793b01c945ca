// The diagnose mode on its own: the only part of the command line that talks
// to the sound server, so the front program and its verbs never load libpulse.
#include "Diagnose.h"

#include <iostream>

int main()
{
    return quillmere::runDiagnose(std::cout, std::cerr);
}

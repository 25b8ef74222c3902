/*
 * Runs one qm-cloud command from the arguments after the program's name, with the standard
 * streams, and exits with its code.
 */
#include "platform/FileContents.h"
#include "platform/cloudkit/admin/CloudAdmin.h"

#include <iostream>

int main(int argc, char** argv)
{
    platform::ignoreFileSizeLimitSignal();
    return platform::ck::runCloudAdmin(std::vector<std::string>(argv + 1, argv + argc), std::cin,
                                       std::cout, std::cerr);
}

// qm-pg-test-cluster start|stop DESCRIPTION: the cluster one test program's
// processes share, started and stopped by its ctest fixture. A cluster a
// description still names (a run that was cut short) is stopped first.
#include "support/PgTestCluster.h"

#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    const std::string command = argc == 3 ? argv[1] : "";
    if (command != "start" && command != "stop") {
        std::cerr << "usage: qm-pg-test-cluster start|stop DESCRIPTION\n";
        return 2;
    }
    const std::filesystem::path description = argv[2];
    qmtest::PgTestCluster::stopDescribed(description);
    if (command == "stop") {
        return 0;
    }
    std::string failure;
    const auto cluster =
        qmtest::PgTestCluster::start(qmtest::PgTestCluster::Lifetime::detached, failure);
    if (!cluster) {
        std::cerr << "qm-pg-test-cluster: " << failure << "\n";
        // The tests skip without a cluster unless one is required.
        return qmtest::postgresRequired() ? 1 : 0;
    }
    if (!cluster->describe(description)) {
        std::cerr << "qm-pg-test-cluster: cannot write " << description << "\n";
        cluster->stop();
        return 1;
    }
    return 0;
}

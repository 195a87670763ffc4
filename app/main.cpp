/*
 * Program entry: passes the command line to runQuillora and returns its exit code.
 */
#include "Startup.h"

int main(int argc, char *argv[])
{
    return runQuillora(argc, argv);
}

// The main() of the test programs.

#include "testsupport/TestProgram.h"

int main (int argc, char** argv)
{
    return kalvor::testsupport::runTestProgram (argc, argv);
}

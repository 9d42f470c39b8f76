// plixtomid filename.plix [no note off mode]
#include <iostream>

#include "tools/plixtomid/converter.h"

int main(int argc, char** argv) { return quorvel::runPlixToMid(argc, argv, std::cout); }

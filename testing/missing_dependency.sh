#!/bin/sh
# Stands for tests that were not built because a dependency was missing when
# the build was configured.  usage: missing_dependency.sh TEST REASON
NTK_TEST_NAME=$1
. "$(dirname "$0")/skip.sh"
ntk_skip "$2"

#!/usr/bin/env bash
# The step of scripts/test for the Debian package: builds it with scripts/package and tests
# it (tests/package/package_test.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh
kel_install $KEL_PACKAGE_TEST_PACKAGES
echo "== package"
package=$(scripts/package)
echo "$package"
tests/package/package_test.sh "$package"

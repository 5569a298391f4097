# Where the stand-in platform (tools/platform-server) listens, and the CMake
# settings that point a build at it: both origins on loopback and its test CA
# trusted by the sign-in client. Sourced by run.sh and test.sh.
# The ports can be moved (STANDIN_WEB_PORT, STANDIN_API_PORT in the
# environment) so that two checkouts can run their tests side by side.
STANDIN_WEB_PORT="${STANDIN_WEB_PORT:-47410}"
STANDIN_API_PORT="${STANDIN_API_PORT:-47411}"
STANDIN_CERT_DIR="$PWD/build/platform-server"
STANDIN_CMAKE_ARGS=(
  "-DORLIX_WEB_ORIGIN=https://localhost:$STANDIN_WEB_PORT"
  "-DORLIX_API_ORIGIN=https://localhost:$STANDIN_API_PORT"
  "-DORLIX_TEST_CA_FILE=$STANDIN_CERT_DIR/ca.pem"
)

# shellcheck shell=sh
# Sourced from the checkout's top folder by the scripts that build: a build then reuses what the
# compiler cache holds from a build of another checkout (a clean clone, a second work tree).
# Paths below the checkout are hashed relative to it and the build folder's own path not at all,
# and the resources rcc writes carry no file times (a clone's files are as new as the clone).
CCACHE_BASEDIR=$(pwd)
export CCACHE_BASEDIR CCACHE_NOHASHDIR=true QT_RCC_SOURCE_DATE_OVERRIDE=1

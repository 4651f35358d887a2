# Run by cpack before it builds the Debian package. The package always has
# qvdb's preview pictures, so that its Depends (libansilove1 among them) is
# the same whatever the build machine happened to have installed.
if(NOT CPACK_QRVN_PICTURES)
  message(FATAL_ERROR
    "The qrvn package needs qvdb's preview pictures, and this build has none: "
    "apt-get install libansilove-dev, configure again (cmake -S . -B build), build, then run cpack.")
endif()

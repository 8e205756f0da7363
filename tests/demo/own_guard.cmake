# Included by the demo's scripted runs: the program's guard lock goes to a runtime folder of
# the run's own (private, as the guard requires), so that a demo the user has open from this
# build never refuses the run's copy.
set(_kr29_runtime "${TRACE}.runtime")
file(REMOVE_RECURSE "${_kr29_runtime}")
file(MAKE_DIRECTORY "${_kr29_runtime}")
file(CHMOD "${_kr29_runtime}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{XDG_RUNTIME_DIR} "${_kr29_runtime}")

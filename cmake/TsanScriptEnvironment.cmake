# Runs scripts/tsan, copied into a fresh tree (MvScriptStandIns.cmake), over a ThreadSanitizer
# build folder whose test list names two stand-in test programs: one given a
# home and a working folder of its own, as a test that writes its settings
# is, and one whose run reports a race. Each must run as ctest runs it, the
# race be listed by its test and the script fail for it; one that never ends
# must be stopped at its time limit and fail the script; a program the list
# names only under a label left out, and one it does not name, do not run.
# The script takes no arguments: a selection is refused with its usage line
# before anything runs. Interrupted, it ends the test it runs.
#   cmake -DSCRIPT=<scripts/tsan> -DFOLDER=<folder> -P TsanScriptEnvironment.cmake
include("${CMAKE_CURRENT_LIST_DIR}/./MvRequireVariables.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/./MvScriptStandIns.cmake")
mv_require_variables(SCRIPT FOLDER)

set(tsan "${FOLDER}/build/tsan")
mv_script_tree("${SCRIPT}" "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}/home" "${FOLDER}/work" "${tsan}/programs")
file(WRITE "${tsan}/programs/HomeTests" "#!/bin/sh\necho \"[ RUN      ] Home.Settings\"\necho \"$HOME $PWD\" > \"${FOLDER}/seen\"\n")
# Like a GoogleTest program, it names its tests only when the last brief
# option given turns brief output off.
file(WRITE "${tsan}/programs/RaceTests"
     "#!/bin/sh\nbrief=0\nfor argument; do case \"$argument\" in --gtest_brief=1) brief=1 ;; --gtest_brief=0) brief=0 ;; esac; done\n"
     "[ $brief = 1 ] || echo \"[ RUN      ] Race.Counter\"\necho \"WARNING: ThreadSanitizer: data race (pid=1)\"\nexit 66\n")
file(WRITE "${tsan}/programs/HangTests" "#!/bin/sh\necho \"[ RUN      ] Hang.Deadlock\"\nexec sleep 600\n")
foreach(program IN ITEMS LongTests UnlistedTests)
  file(WRITE "${tsan}/programs/${program}" "#!/bin/sh\necho ${program} >> \"${FOLDER}/ran\"\n")
endforeach()
file(GLOB programs "${tsan}/programs/*")
file(CHMOD ${programs} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(WRITE "${tsan}/CTestTestfile.cmake"
     "add_test(HomeTests \"${tsan}/programs/HomeTests\" --gtest_brief=1)\n"
     "set_tests_properties(HomeTests PROPERTIES ENVIRONMENT \"HOME=${FOLDER}/home\" WORKING_DIRECTORY \"${FOLDER}/work\")\n"
     "add_test(RaceTests \"${tsan}/programs/RaceTests\" --gtest_brief=1)\n"
     "add_test(HangTests \"${tsan}/programs/HangTests\")\n"
     "set_tests_properties(HangTests PROPERTIES TIMEOUT 1)\n"
     "add_test(LongTests \"${tsan}/programs/LongTests\")\n"
     "set_tests_properties(LongTests PROPERTIES LABELS \"api;selftest-all-models\")\n")

execute_process(COMMAND "${FOLDER}/scripts/tsan" -R HomeTests WORKING_DIRECTORY "${FOLDER}" TIMEOUT 60
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("tsan -R HomeTests: exit ${result}\n${output}")
if(NOT result STREQUAL "2" OR NOT output MATCHES "usage: scripts/tsan" OR EXISTS "${FOLDER}/seen")
  message(SEND_ERROR "tsan -R HomeTests: exit ${result}, not refused with its usage line before any run")
endif()

execute_process(COMMAND "${FOLDER}/scripts/tsan" WORKING_DIRECTORY "${FOLDER}" TIMEOUT 60
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
mv_read_lines(seen "${FOLDER}/seen" "not run")
mv_read_lines(ran "${FOLDER}/ran" "")
message("tsan: exit ${result}, the home test saw '${seen}', also ran '${ran}'\n${output}")
if(NOT result STREQUAL "1")
  message(SEND_ERROR "tsan: exit ${result}, not 1 for the reported race")
elseif(NOT output MATCHES "1 RaceTests: Race\\.Counter: data race")
  message(SEND_ERROR "tsan: the race is not listed by its test")
elseif(NOT output MATCHES "HangTests failed \\(exit 124\\)")
  message(SEND_ERROR "tsan: the test that never ends was not stopped at its time limit")
elseif(NOT seen STREQUAL "${FOLDER}/home ${FOLDER}/work" OR output MATCHES "HomeTests failed")
  message(SEND_ERROR "tsan: the home test ran with '${seen}', not its own home and working folder")
elseif(NOT ran STREQUAL "")
  message(SEND_ERROR "tsan: ran ${ran}")
endif()

# Interrupted (SIGINT to its process group, as Ctrl-C in a terminal sends it)
# while a test runs, the script must take the test down with it: the time
# limit runs each test in a process group of its own, which the terminal's
# signal does not reach, so the test went on alone for the rest of its limit.
file(WRITE "${tsan}/programs/WaitTests" "#!/bin/sh\necho $$ > \"${FOLDER}/waiting.new\"\nmv \"${FOLDER}/waiting.new\" \"${FOLDER}/waiting\"\nexec sleep 600\n")
file(CHMOD "${tsan}/programs/WaitTests" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(WRITE "${tsan}/CTestTestfile.cmake" "add_test(WaitTests \"${tsan}/programs/WaitTests\")\n"
                                         "set_tests_properties(WaitTests PROPERTIES TIMEOUT 120)\n")
execute_process(
  COMMAND
    python3 -c [=[
import os, signal, subprocess, sys, time
folder, marker = sys.argv[1], os.path.join(sys.argv[1], "waiting")
script = subprocess.Popen([os.path.join(folder, "scripts", "tsan")], cwd=folder, start_new_session=True,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
while not os.path.exists(marker):
    if script.poll() is not None:
        sys.exit("the script ended before its test started")
    time.sleep(0.05)
os.killpg(script.pid, signal.SIGINT)
script.wait()
test = int(open(marker).read())
def running():
    try:
        with open("/proc/%d/stat" % test) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    # A test that ends between the open and the read is gone too: the read
    # then fails with ESRCH.
    except (FileNotFoundError, ProcessLookupError):
        return False
# The test ends a moment after the script, the signal passed on to it.
deadline = time.monotonic() + 30
while running() and time.monotonic() < deadline:
    time.sleep(0.05)
if running():
    os.kill(test, signal.SIGKILL)
    sys.exit("the test still ran 30 s after the interrupted script ended")
]=]
    "${FOLDER}"
  TIMEOUT 90 RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("tsan interrupted: exit ${result}\n${output}")
if(NOT result STREQUAL "0")
  message(SEND_ERROR "tsan interrupted: ${output}")
endif()
file(REMOVE_RECURSE "${FOLDER}")

# Included by the benchmark scripts that run one benchmark of BENCHMARK (for
# MIN_TIME) in FOLDER, made empty and named by TMPDIR: the shell runs the
# prelude, then the program in its place. Sets result and output.
function(mv_run_in_own_temporary_folder prelude filter)
  file(REMOVE_RECURSE "${FOLDER}")
  file(MAKE_DIRECTORY "${FOLDER}")
  set(ENV{TMPDIR} "${FOLDER}")
  execute_process(
    COMMAND sh -c "${prelude} && exec \"$0\" \"$1\" \"$2\""
            "${BENCHMARK}" "--benchmark_filter=${filter}" "--benchmark_min_time=${MIN_TIME}"
    TIMEOUT 120
    RESULT_VARIABLE run_result
    OUTPUT_VARIABLE run_output
    ERROR_VARIABLE run_output)
  message("exit ${run_result}\n${run_output}")
  set(result "${run_result}" PARENT_SCOPE)
  set(output "${run_output}" PARENT_SCOPE)
endfunction()

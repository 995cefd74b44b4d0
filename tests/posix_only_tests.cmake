# C++ test sources that need POSIX: fork and exec of real booth processes, shell scripts standing in
# for programs, pseudo-terminals, file modes and resource limits. The Windows build leaves them out;
# scripts/test-windows.sh checks the launcher and the booth under Wine from the outside instead.
set(PELLORA_POSIX_ONLY_TESTS
  common/state_store_test.cpp
  desktop/release_fixture.cpp
  desktop/release_selector_test.cpp
  desktop/supervisor_test.cpp
  launcher/install_test.cpp
  launcher/launch_desktop_test.cpp
  launcher/launcher_end_to_end_test.cpp
  launcher/run_test.cpp
  launcher/zip_builder.cpp
  platform/log_file_test.cpp
  platform/process_test.cpp
  platform/serial_port_test.cpp
  platform/shortcut_links_posix_test.cpp
  server/booth_log_test.cpp
  server/console_lifecycle_test.cpp
  server/crowded_console_test.cpp
  server/event_stream_client.cpp
  server/http_core_test.cpp
  server/live_booth.cpp
  server/live_console_test.cpp
  server/paired_sign_in_test.cpp
  server/request_read_ahead_test.cpp
  server/sign_in_test.cpp
  server/static_files_test.cpp
  server/storage_failure_test.cpp
  server/test_booth.cpp
  support/small_disk.cpp
)
list(TRANSFORM PELLORA_POSIX_ONLY_TESTS PREPEND ${CMAKE_CURRENT_LIST_DIR}/cpp/)

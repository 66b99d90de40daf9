# Sourced by the fuzz scripts: configures DIR with clang under ASan+UBSan and builds the fuzz
# targets whose names match PATTERN, into the array `targets`. Every test that
# fuzz/CMakeLists.txt registers is a fuzz target of the same name.
#   build_fuzz_targets DIR BUILD_TYPE JOBS [PATTERN]
build_fuzz_targets() {
  local dir=$1 build_type=$2 jobs=$3 pattern=${4:-.}
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" -DVEXLO_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "-DVEXLO_SANITIZE=address;undefined" \
    >/dev/null || return 1
  mapfile -t targets < <(ctest --test-dir "$dir" -N -R '^fuzz_' |
    sed -n 's/^ *Test *#[0-9]*: *//p' | grep -E -- "$pattern")
  if ((${#targets[@]} == 0)); then
    echo "no fuzz targets found${4:+ matching $4}"
    return 1
  fi
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
}

# The options every run shares: inputs up to 8 KiB, so that messages longer than the long record
# are tried too; a stuck or swollen input is a finding.
fuzz_options=(-max_len=8192 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)

# The game built for the web: `kel_build_web` builds the page and the transcript tool with
# Emscripten in build/wasm/ and puts the page's four files into build/web/.
# Sourced by scripts/web and the web tests.

KEL_WEB_PACKAGES="cmake make emscripten nodejs"

# npm comes with some builds of nodejs and is a package of its own in Debian's.
kel_install_npm() {
    command -v npm >/dev/null 2>&1 || kel_install npm
}

kel_build_web() {
    # Debian's Emscripten finds its optimiser's JavaScript modules through NODE_PATH.
    export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
    local log=build/wasm-build.log
    mkdir -p build
    if ! { emcmake cmake -S . -B build/wasm -DCMAKE_BUILD_TYPE=Release &&
        cmake --build build/wasm -j "$(nproc)" --target kelvaranthos-web kelvaranthos-transcript; } \
        >"$log" 2>&1; then
        cat "$log" >&2
        echo "the web build failed" >&2
        return 1
    fi
    mkdir -p build/web
    cp web/index.html web/style.css build/wasm/app/kelvaranthos.js build/wasm/app/kelvaranthos.wasm \
        build/web/
}

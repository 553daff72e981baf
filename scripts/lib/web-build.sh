# The game built for the web: `kel_build_web` builds the page and the transcript tool with
# Emscripten in build/wasm/, bundles the online client, and puts the page's five files into
# build/web/.
# Sourced by scripts/web and the web tests.

KEL_WEB_PACKAGES="cmake make emscripten nodejs"

# npm comes with some builds of nodejs and is a package of its own in Debian's.
kel_install_npm() {
    command -v npm >/dev/null 2>&1 || kel_install npm
}

kel_build_web() {
    kel_install_npm # for the online client's packages
    # Debian's Emscripten finds its optimiser's JavaScript modules through NODE_PATH.
    export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
    local log=build/wasm-build.log
    mkdir -p build
    if ! { emcmake cmake -S . -B build/wasm -DCMAKE_BUILD_TYPE=Release &&
        cmake --build build/wasm -j "${KEL_JOBS:-$(nproc)}" --target kelvaranthos-web kelvaranthos-transcript; } \
        >"$log" 2>&1; then
        cat "$log" >&2
        echo "the web build failed" >&2
        return 1
    fi
    # The online rooms' client: the npm packages pinned by web/online/package-lock.json,
    # bundled into one file of the page (offline from npm's cache once they were fetched).
    if ! { (cd web/online && npm ci --prefer-offline --no-audit --no-fund --loglevel=error) &&
        web/online/node_modules/.bin/esbuild web/online/online.mjs --bundle --minify \
            --format=iife --target=es2020 --outfile=build/wasm/online.js; } >>"$log" 2>&1; then
        cat "$log" >&2
        echo "the web build failed: the online client" >&2
        return 1
    fi
    mkdir -p build/web
    cp build/wasm/online.js web/index.html web/style.css build/wasm/app/kelvaranthos.js build/wasm/app/kelvaranthos.wasm \
        build/web/
}

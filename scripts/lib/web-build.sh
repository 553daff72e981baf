# The game built for the web: `kel_build_web` builds the page, the icon tool and the transcript
# tool with Emscripten in build/wasm/, bundles the online client, and puts the page together
# in build/web/ (what a static host serves: see README).
# Sourced by scripts/web and the web tests.

KEL_WEB_PACKAGES="cmake make emscripten nodejs"

# npm comes with some builds of nodejs and is a package of its own in Debian's.
kel_install_npm() {
    command -v npm >/dev/null 2>&1 || kel_install npm
}

# KEL_JOBS in the environment caps the build's jobs on a shared machine.
kel_build_jobs() {
    echo "${KEL_JOBS:-$(nproc)}"
}

kel_build_web() {
    kel_install_npm # for the online client's packages
    # Debian's Emscripten finds its optimiser's JavaScript modules through NODE_PATH.
    export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
    local log=build/wasm-build.log
    mkdir -p build
    if ! { emcmake cmake -S . -B build/wasm -DCMAKE_BUILD_TYPE=Release &&
        cmake --build build/wasm -j "$(kel_build_jobs)" --target kelvaranthos-web kelvaranthos-web-rooms kelvaranthos-icon \
            kelvaranthos-transcript; } >"$log" 2>&1; then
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
    if ! node scripts/lib/web-page.mjs build/wasm build/web >>"$log" 2>&1; then
        cat "$log" >&2
        echo "the web build failed: the page" >&2
        return 1
    fi
}

# Writes OUTPUT, a C++ source that defines SYMBOL as the bytes of BINARY in
# upper-case hex digits, the form a scenario's "image" takes.
file(READ "${BINARY}" bytes HEX)
string(TOUPPER "${bytes}" bytes)
file(WRITE "${OUTPUT}" "// Generated from ${BINARY}.\nextern const char ${SYMBOL}[];\nconst char ${SYMBOL}[] = \"${bytes}\";\n")

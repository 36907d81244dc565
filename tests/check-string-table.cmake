# The string table's generator on a table with rows lacking their English: it stops, naming each
# such row, so that whoever adds a row sees which text to write.
# Run as: cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch folder> -P check-string-table.cmake
include(${SOURCE_DIR}/cmake/StringTable.cmake)
file(WRITE ${WORK_DIR}/strings.tsv
    "# A comment\n"
    "ROW_COMPLETE\t1\t完整\tComplete\n"
    "ROW_NO_ENGLISH\t5400\t没有英文\n"
    "ROW_EMPTY_ENGLISH\t5401\t英文是空的\t\n")
orbeck_generate_string_table(${WORK_DIR}/strings.tsv ${WORK_DIR}/generated)

# The corvexa tool on the sample data and on files made from it: every subcommand, every exit code,
# every form converted to every other and back with identical content, one clear line per failure.
# Run by ctest: cmake -DTOOL=... -DEXAMPLES=... -DWORK_DIR=... -P ToolTest.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(COPY ${EXAMPLES}/inventory.xml ${EXAMPLES}/inventory.xsd DESTINATION ${WORK_DIR})
set(failures 0)

# run(EXIT PATTERN args...): the tool exits with EXIT and its output matches PATTERN ("" for any);
# a failure other than a usage error is one line on standard error; the JVM runs with its JNI checks.
function(run expected pattern)
  execute_process(COMMAND ${TOOL} ${ARGN} WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # The JVM's periodic check of its signal handlers (on under -Xcheck:jni) has now and then reported
  # a changed SIGSEGV handler into standard output as the process exited, after the tool's last
  # line (nothing of ours installs one): that report is the JVM's, not the tool's output.
  string(REGEX MATCH "Warning: SIG[A-Z]+ handler modified!\n" report "${out}")
  if(report)
    string(FIND "${out}" "${report}" at)
    string(SUBSTRING "${out}" 0 ${at} out)
  endif()
  set(why "")
  if("${out}${err}" MATCHES "WARNING in native method|FATAL ERROR in native method|JNI local refs: [0-9]+, exceeds")
    set(why "the JVM's JNI checks complained")
  elseif(NOT rc EQUAL expected)
    set(why "exit ${rc}, expected ${expected}")
  elseif(NOT "${pattern}" STREQUAL "" AND NOT "${out}${err}" MATCHES "${pattern}")
    set(why "output does not match '${pattern}'")
  elseif(expected EQUAL 3 OR expected EQUAL 1 AND NOT "${ARGN}" MATCHES "^diff;")  # diff's 1: they differ
    string(REGEX MATCHALL "\n" lines "${err}")
    list(LENGTH lines count)
    if(NOT count EQUAL 1 AND NOT "${err}" MATCHES "violations")
      set(why "the error takes ${count} lines")
    endif()
  endif()
  if(why)
    message(SEND_ERROR "corvexa ${ARGN}: ${why}\n--- stdout\n${out}--- stderr\n${err}")
  endif()
endfunction()

# Every subcommand's help, and usage errors.
foreach(sub info convert validate diagram dump diff)
  run(0 "Usage" ${sub} --help)
endforeach()
run(2 "" )
run(2 "" frobnicate inventory.xml)
run(2 "" info no-such-file.xml)
run(2 "not known from its name" convert inventory.xml out.unknown)
run(2 "no class 'Nut'" dump inventory.xml --class Nut)
run(2 "CSV holds one class per output and the file has 3 \\(Supplier, Part, Bolt\\): give --class"
    dump inventory.xml --format csv)
run(2 "x.txt: the diagram's format is not known from its name" diagram inventory.xml -o x.txt)
run(2 "--schema names the schema of an XML document" info inventory.xsd --schema inventory.xsd)
run(2 "^corvexa: /dev/null: not a regular file" info /dev/null)
run(0 "^corvexa [0-9.]+\nlibrary [0-9.]+\nreplica jar [0-9.]+\n$" --version)

# A document of the user's own schema: read with --schema, written back with --to document.
set(order ${USERXML}/valid-card.xml)
run(1 "valid-card.xml: not a replica document.*give the schema of a document of your own with --schema XSD" info ${order})
run(0 "document of a user's schema, .*class Item: 5 attributes \\(0 inherited\\), 2 instances"
    info ${order} --schema ${USERXML}/schema.xsd)
run(0 "" convert ${order} order.xml --schema ${USERXML}/schema.xsd --to document)
run(0 "^$" diff ${order} order.xml --schema ${USERXML}/schema.xsd)
run(0 "Item +Baby Monitor +2 +39.980 " dump order.xml --schema ${USERXML}/schema.xsd --class Item)
run(1 "line 4, column 45: .*'Item.quantity' cannot hold 0" validate ${USERXML}/invalid-quantity.xml
    --schema ${USERXML}/schema.xsd)

# info and the forms it recognises by content.
run(0 "XML document, .*class Bolt extends Part: 9 attributes \\(6 inherited\\), 3 instances" info inventory.xml)
run(0 "XSD schema" info inventory.xsd)

# convert's default output reads back on its own; without the schema it needs --schema; '-' is
# standard output.
run(0 "" convert inventory.xml default.xml)
run(0 "XML document with its schema.*Bolt extends Part: 9 attributes \\(6 inherited\\), 3 instances" info default.xml)
run(0 "" convert inventory.xml bare.xml --without-schema)
run(1 "bare.xml' .*has no schema" info bare.xml)
run(0 "Bolt extends Part: 9 attributes \\(6 inherited\\), 3 instances" info bare.xml --schema inventory.xsd)
run(0 "^<\\?xml[^\n]*\n<replica .*<xs:schema .*</replica>\n$" convert bare.xml - --schema inventory.xsd)

# Every form to every other and back: the same document.
run(0 "" convert inventory.xml reference.xml --with-schema --with-state)
run(0 "XML document with its schema" info reference.xml)
foreach(form binary compressed xml)
  run(0 "" convert reference.xml via-${form}.data --to ${form} --with-schema --with-state)
  foreach(back binary compressed)
    run(0 "" convert via-${form}.data ${form}-${back}.bin --to ${back})
    run(0 "" convert ${form}-${back}.bin ${form}-${back}.xml --with-schema --with-state)
    file(READ ${WORK_DIR}/reference.xml expected)
    file(READ ${WORK_DIR}/${form}-${back}.xml actual)
    if(NOT expected STREQUAL actual)
      message(SEND_ERROR "reference.xml through ${form} and ${back} came back different")
    endif()
  endforeach()
endforeach()
run(0 "compressed binary replica" info via-compressed.data)
run(0 "" convert via-binary.data schema.xsd)
run(0 "" convert schema.xsd schema-again.xsd)
file(READ ${WORK_DIR}/schema.xsd expected)
file(READ ${WORK_DIR}/schema-again.xsd actual)
if(NOT expected STREQUAL actual)
  message(SEND_ERROR "schema.xsd written again came back different")
endif()

# dump in each format.
run(0 "Bolt +B-M6 +B-M6 +1000" dump inventory.xml --class Bolt)
run(0 "\"stainless\": true, \"lengths\": \\[10, 20, 30\\]}\n$" dump inventory.xml --format jsonl --class Bolt --limit 1)
run(0 "Part,P-1001,P-1001,240,0.35,\"\\[hinge, brass\\]\"" dump inventory.xml --format csv --class Part)
# Decimals as their plain texts (JSON numbers as they stand), through the binary form (version 2) too.
file(WRITE ${WORK_DIR}/decimals.xml "<?xml version=\"1.0\"?>\n<replica xmlns=\"urn:corvexa:replica:1\" name=\"d\">\
<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:corvexa:replica:1\"><xs:complexType name=\"P\">\
<xs:sequence><xs:element name=\"v\" type=\"xs:decimal\" minOccurs=\"0\"/><xs:element name=\"vs\" type=\"xs:decimal\"\
 minOccurs=\"0\" maxOccurs=\"unbounded\"/></xs:sequence></xs:complexType></xs:schema>\
<P id=\"p\"><v>-12.50</v><vs>1</vs><vs>0.000000000000000000000000000001</vs></P></replica>\n")
run(0 "" convert decimals.xml decimals.bin)
run(0 "\"v\": -12.50, \"vs\": \\[1, 0.000000000000000000000000000001\\]}" dump decimals.bin --format jsonl)
run(0 "" dump inventory.xml --format csv -o csv/)
# Dates of every year as the XML writes them: before year 1 (there is no year 0) and after 9999.
file(READ ${WORK_DIR}/inventory.xml sample)
foreach(date "-0001-12-31T23:59:59.999Z" "10000-01-01T00:00:00.000Z")
  string(REPLACE "2010-01-01T00:00:00.000Z" "${date}" dated "${sample}")
  file(WRITE ${WORK_DIR}/dated.xml "${dated}")
  run(0 ",${date}
" dump dated.xml --format csv --class Supplier)
endforeach()
foreach(class Supplier Part Bolt)
  file(READ ${WORK_DIR}/csv/${class}.csv csv)
  if(NOT csv MATCHES "^class,id,[^\n]*\n(${class},[^\n]*\n)+$")
    message(SEND_ERROR "csv/${class}.csv holds something else than its class: ${csv}")
  endif()
endforeach()

# A Long keeps every digit in each format, and the diagram names its type.
file(WRITE ${WORK_DIR}/wide.xsd "<?xml version=\"1.0\"?>\n<schema xmlns=\"http://www.w3.org/2001/XMLSchema\" \
targetNamespace=\"urn:example:wide\" elementFormDefault=\"qualified\"><complexType name=\"Wide\"><sequence>\
<element name=\"big\" type=\"long\"/><element name=\"bigs\" type=\"long\" minOccurs=\"0\" maxOccurs=\"unbounded\"/>\
</sequence></complexType></schema>\n")
file(WRITE ${WORK_DIR}/wide.xml "<?xml version=\"1.0\"?>\n<replica xmlns=\"urn:corvexa:replica:1\" \
xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"urn:corvexa:replica:1 wide.xsd\">\
<Wide id=\"w\"><big>-9223372036854775808</big><bigs>9223372036854775807</bigs><bigs>0</bigs></Wide></replica>\n")
run(0 "\"big\": -9223372036854775808, \"bigs\": \\[9223372036854775807, 0\\]}" dump wide.xml --format jsonl)
run(0 "Wide,w,-9223372036854775808,\"\\[9223372036854775807, 0\\]\"" dump wide.xml --format csv)
run(0 "bigs : Long\\[\\*\\]" diagram wide.xml)

# The tool's own outputs are written as the library writes files: through a symbolic link (which
# stays), and a killed writer's leftover beside the target removed.
file(WRITE ${WORK_DIR}/real.csv "old\n")
file(CREATE_LINK real.csv ${WORK_DIR}/link.csv SYMBOLIC)
file(WRITE ${WORK_DIR}/.real.csv.0123456789abcdef.corvexa-tmp "left by a killed writer")
run(0 "" dump inventory.xml --format csv --class Bolt -o link.csv)
file(READ ${WORK_DIR}/real.csv csv)
file(GLOB leftovers ${WORK_DIR}/.real.csv.*)
if(NOT IS_SYMLINK ${WORK_DIR}/link.csv OR NOT csv MATCHES "^class,id," OR leftovers)
  message(SEND_ERROR "dump -o through a link: content '${csv}', leftovers '${leftovers}'")
endif()

# A closed output stops the work at once and quietly (the tool ends by SIGPIPE); a full one is one
# line naming it and the cause, exit 3.
file(READ ${WORK_DIR}/inventory.xml sample)
string(REGEX MATCH "^.*<replica [^>]*>" head "${sample}")
string(REPEAT "<Part><number>P</number><quantity>7</quantity><tags>a</tags></Part>\n" 60000 rows)
file(WRITE ${WORK_DIR}/big.xml "${head}\n${rows}</replica>\n")
foreach(format csv jsonl table)
  execute_process(COMMAND ${TOOL} dump big.xml --format ${format} --class Part COMMAND head -c 1
                  WORKING_DIRECTORY ${WORK_DIR} RESULTS_VARIABLE rcs OUTPUT_VARIABLE out ERROR_VARIABLE err)
  list(GET rcs 0 rc)
  if(NOT "${rc}|${out}|${err}" MATCHES "^(141|SIGPIPE)\\|[c{]\\|$")
    message(SEND_ERROR "dump --format ${format} into a closed pipe: ${rc}, '${out}', '${err}'")
  endif()
endforeach()
if(EXISTS /dev/full)
  foreach(args "info;inventory.xml" "dump;big.xml;--format;jsonl" "convert;inventory.xml;-")
    execute_process(COMMAND ${TOOL} ${args} WORKING_DIRECTORY ${WORK_DIR} OUTPUT_FILE /dev/full
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 3 OR NOT err STREQUAL "corvexa: standard output: cannot write: No space left on device\n")
      message(SEND_ERROR "corvexa ${args} into /dev/full: ${rc}, '${err}'")
    endif()
  endforeach()
endif()

# validate: valid data, and every problem of a bad file listed.
run(0 "valid" validate inventory.xml)
file(READ ${WORK_DIR}/inventory.xml sample)
string(REGEX REPLACE "<number>P-100[12]</number>|<name>Acme Fasteners</name>" "" bad "${sample}")
file(WRITE ${WORK_DIR}/bad.xml "${bad}")
run(1 "3 violations.*Supplier.name.*Part.number.*Part.number" validate bad.xml)
string(REPLACE "<number>P-1001</number>" "<number>P-1001-TOO-LONG</number>" long "${sample}")
file(WRITE ${WORK_DIR}/long.xml "${long}")
run(1 "^corvexa: XML file '[^']*long.xml' at line [0-9]+, column [0-9]+: [^\n]*attribute 'Part.number'[^\n#]*\n$"
    validate long.xml)
run(0 "valid" validate reference.xml --schema inventory.xsd)

# diagram: DOT that Graphviz accepts, and pictures through it.
run(0 "\"Bolt\" -> \"Part\" \\[arrowhead=empty\\]" diagram inventory.xml)
run(0 "" diagram inventory.xml -o schema.dot)
find_program(DOT dot)
if(DOT)
  execute_process(COMMAND ${DOT} -Tsvg ${WORK_DIR}/schema.dot -o ${WORK_DIR}/by-dot.svg RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "dot refused the diagram")
  endif()
  run(0 "" diagram inventory.xml -o schema.png)
  run(0 "^<\\?xml.*</svg>\n$" diagram inventory.xml -o - --format svg)
  file(READ ${WORK_DIR}/schema.png png LIMIT 4 HEX)
  if(NOT png STREQUAL "89504e47")
    message(SEND_ERROR "schema.png is not a PNG picture: ${png}")
  endif()
endif()

# The form of a document in UTF-16 is detected as well.
file(READ ${WORK_DIR}/inventory.xml utf8)
string(REPLACE "encoding=\"UTF-8\"" "encoding=\"UTF-16\"" utf16 "${utf8}")
file(WRITE ${WORK_DIR}/utf16.tmp "${utf16}")
execute_process(COMMAND iconv -f UTF-8 -t UTF-16 ${WORK_DIR}/utf16.tmp OUTPUT_FILE ${WORK_DIR}/inventory-utf16.xml)
run(0 "XML document, [0-9]+ bytes.*Bolt extends Part: 9 attributes \\(6 inherited\\), 3 instances" info inventory-utf16.xml)

# Invalid input: one clear line, exit 1; anything else: exit 3.
execute_process(COMMAND head -c 30 ${WORK_DIR}/via-binary.data OUTPUT_FILE ${WORK_DIR}/truncated.bin)
run(1 "truncated.bin: .*truncated" info truncated.bin)
file(WRITE ${WORK_DIR}/hostile.xml "<?xml version=\"1.0\"?>\n<!DOCTYPE replica [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n<replica xmlns=\"urn:corvexa:replica:1\">&x;</replica>\n")
# the reader's own words: where, and why; no operation signature or exception class around them
run(1 "^corvexa: XML file '[^']*hostile.xml' at line 2, column [0-9]+: the document has a DOCTYPE declaration[^\n]*\n$"
    info hostile.xml)
file(WRITE ${WORK_DIR}/other.xml "<other/>")
run(1 "not a replica document, an XSD schema or a binary replica" info other.xml)
run(3 "no-such-dir/out.bin" convert inventory.xml no-such-dir/out.bin)

# diff: any two forms, --schema for a document without one; 0 equal, 1 different (text or jsonl, one
# line per difference), 2 usage, 3 a file that cannot be read (an invalid one too).
string(REPLACE "<quantity>240</quantity>" "<quantity>250</quantity>" changed "${sample}")
string(REPLACE "Acme Fasteners" "Acme \"Fast\\eners\"" changed "${changed}")
string(REGEX REPLACE "<Bolt key=\"i7\".*</Bolt>" "" changed "${changed}")
string(REPLACE "<country>NO</country>" "<country>N&#10;O</country>" changed "${changed}")
file(WRITE ${WORK_DIR}/changed.xml "${changed}")
run(0 "^$" diff inventory.xml via-compressed.data)
run(0 "^$" diff bare.xml via-binary.data --schema inventory.xsd)
run(1 [[^value differs: Supplier.name id=SUP-ACME: Acme Fasteners -> Acme "Fast\\eners"
value differs: Supplier.country id=SUP-NORD: NO -> N\\u000aO
value differs: Part.quantity id=P-1001: 240 -> 250
instance only in a: Bolt id=B-M10
$]] diff inventory.xml changed.xml)
run(1 [[^{"kind":"value differs","class":"Supplier","attribute":"name","match":"identifier","id":"SUP-ACME","position_a":0,"position_b":0,"a":"Acme Fasteners","b":"Acme \\"Fast\\\\eners\\""}
{"kind":"value differs","class":"Supplier","attribute":"country",[^
]*"a":"NO","b":"N\\u000aO"}
{"kind":"value differs",[^
]*"a":"240","b":"250"}
{"kind":"instance only in a","class":"Bolt","match":"identifier","id":"B-M10","position_a":2}
$]] diff inventory.xml changed.xml --format jsonl)
run(1 "^instance only in a: Supplier id=SUP-ACME\n" diff inventory.xml schema.xsd --format text)
run(2 "" diff inventory.xml)
run(2 "" diff inventory.xml changed.xml --format csv)
run(3 "^corvexa: [^\n]*truncated.bin[^\n]*truncated[^\n]*\n$" diff truncated.bin inventory.xml)

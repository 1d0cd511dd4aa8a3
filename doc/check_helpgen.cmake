# The generator stops the build on a page that says what the program does not do. Each case is
# one example block and what the generator must answer: a piece of the page it writes, or a
# piece of its failure message.
cmake_minimum_required(VERSION 3.20)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failed "")

# Runs the generator on page.html.in (and, given its files, a manual page template) and checks
# its answer: a piece of the file it writes, or a piece of its failure message.
function(expect name outcome piece written)
  file(REMOVE ${WORK}/${written})
  execute_process(COMMAND ${HELPGEN} ${WORK}/page.html.in ${BUILTINS} ${WORK}/page.html ${CONSOLE} ${ARGN}
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE code ERROR_VARIABLE message)
  if(outcome STREQUAL "writes" AND code EQUAL 0)
    file(READ ${WORK}/${written} message)
  elseif(NOT (outcome STREQUAL "fails" AND code EQUAL 1))
    set(piece "exit code ${code}")
  endif()
  string(FIND "${message}" "${piece}" at)
  if(at EQUAL -1)
    set(failed "${failed}\n${name}: ${message}" PARENT_SCOPE)
  endif()
endfunction()

function(check name block lines outcome piece)
  file(WRITE ${WORK}/page.html.in "<pre class=\"${block}\">\n${lines}\n</pre>\n")
  expect("${name}" ${outcome} "${piece}" page.html)
  set(failed "${failed}" PARENT_SCOPE)
endfunction()

check("right answer" vx "6 * 7\ngives: 42" writes "<span class=\"res\">outl[0] = 42</span>")
check("wrong answer" vx "6 * 7\ngives: 41" fails "6 * 7: gives 42, not 41")
check("wrong error" vx "fails: 1/0\ngives: error: 'SINGULARITY' at pos 1" fails
      "1/0: gives error: 'SINGULARITY' in function \"/\" at pos 2, not")
check("answer of no input" vx "shown: rand()\ngives: 0" fails "follows no input that is run")
check("printed text before the answer" vx "(Print(\"x = \"), 42)" writes
      "<span class=\"res\"><span class=\"print\">x = </span>outl[0] = 42</span>")
check("printed line" vx "(PrintLn(\"a\"), 1)" writes "<span class=\"print\">a</span>\n<span class=\"res\">outl[0] = 1</span>")

check("stated unknown exception" vx "SetRecursionLimit(0)\nfails: 1\ngives: unknown exception in evaluator occured"
      writes "<span class=\"err\">unknown exception in evaluator occured</span>")
check("unstated unknown exception" vx "SetRecursionLimit(0)\nfails: 1" fails
      "1: fails with an exception the program shows as \"unknown exception in evaluator occured\"")
check("unknown exception where none is expected" vx "SetRecursionLimit(0)\n1" fails "1: fails with an exception")
check("recursion limit back after a block" vx
      "SetRecursionLimit(0)\n</pre>\n<pre class=\"vx\">\n1 + 1\ngives: 2" writes "outl[0] = 2")

check("file for the blocks after it" file "note.txt\nfirst\n\nlast\n</pre>\n<pre class=\"sh\">\n$ cat note.txt\nfirst\n\nlast"
      writes "<pre class=\"file\"><span class=\"name\">note.txt</span>\nfirst\n\nlast\n</pre>")
check("file without a name" file "" fails "a file block starts with the name of the file it writes")
check("file outside the scratch directory" file "../note.txt\nfirst" fails
      "a file block starts with the name of the file it writes")

check("right transcript" sh "$ vxc /e:6*7\n42" writes "<span class=\"in\">$ vxc /e:6*7</span>\n42\n")
check("wrong transcript" sh "$ vxc /e:6*7\n41" fails "the terminal shows\n42\nand not\n41")
check("right session" sh "$ vxc 2>&1 | tail -n +5\n> 1 +\nerror: 'primary expression' expected at pos -1 \"END\"\n>"
      writes "&gt; <span class=\"in\">1 +</span>")
check("session that reads less" sh "$ vxc > /dev/null\n> 1" fails "the program reads fewer lines than are typed")
check("transcript without command" sh "42" fails "a transcript starts with a command")

# The manual page's modes and exit codes are the rows of the page's console tables; a page
# without one of them stops the build.
function(check_manual name tables outcome piece)
  file(WRITE ${WORK}/page.html.in "<h2 id=\"console\">vxc</h2>\n${tables}<h2 id=\"window\">window</h2>\n")
  file(WRITE ${WORK}/vxc.1.in "@MODES@\n@EXIT_STATUS@\n")
  expect("${name}" ${outcome} "${piece}" vxc.1 ${WORK}/vxc.1.in ${WORK}/vxc.1)
  set(failed "${failed}" PARENT_SCOPE)
endfunction()

set(modes "<table>\n<tr><th>Command line</th><th>What it does</th></tr>\n<tr><td><code>vxc -h</code></td><td>prints &lt;usage&gt;</td></tr>\n</table>\n")
set(codes "<table>\n<tr><th>Exit status</th><th>When</th></tr>\n<tr><td>1</td><td>the <em>usage</em> was printed</td></tr>\n</table>\n")
check_manual("manual from the console tables" "${modes}${codes}" writes
             ".TP\n\\fBvxc \\-h\\fR\nprints <usage>\n.TP\n\\fB1\\fR\nthe \\fIusage\\fR was printed\n")
check_manual("manual without exit codes" "${modes}" fails "no table headed Exit status")

file(REMOVE_RECURSE ${WORK})
if(failed)
  message(FATAL_ERROR "the help page generator answers otherwise:${failed}")
endif()

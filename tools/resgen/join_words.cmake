# A Debian word list with the words it leaves out appended, as one UTF-8 list.
#   cmake -DLIST=/usr/share/dict/x -DEXTRA=x_words.txt -DOUTPUT=words.txt -P join_words.cmake
file(READ ${LIST} words)
file(READ ${EXTRA} extra_words)
if(NOT words MATCHES "\n$")
    string(APPEND words "\n")
endif()
file(WRITE ${OUTPUT} "${words}${extra_words}")

# Writes the page's index.html with a hash of each script's content after its name, so that a
# browser that keeps an older script asks for the new one.
#   cmake -DTEMPLATE=<index.html> -DDIRECTORY=<the page's folder> -P stamp_page.cmake
file(READ ${TEMPLATE} html)
foreach(script page.js places.js stundenring.js)
  file(SHA256 ${DIRECTORY}/${script} hash)
  string(SUBSTRING ${hash} 0 16 hash)
  string(REPLACE "src=\"${script}\"" "src=\"${script}?v=${hash}\"" html "${html}")
endforeach()
file(WRITE ${DIRECTORY}/index.html "${html}")

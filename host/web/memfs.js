// Run before the program in every instance (emscripten's --pre-js).
//
// The in-memory file system of this emscripten (3.1.6) keeps a file that a rename replaces in
// its table of names, where later lookups of the name can find it again: a pilot file replaced
// by its finished copy could show its old bytes, and a deleted file come back. The file being
// replaced is unlinked first, so the table holds only what the folder holds.
Module['preRun'] = [].concat(Module['preRun'] || [], function() {
  var rename = FS.rename;
  FS.rename = function(oldPath, newPath) {
    var source = FS.lookupPath(oldPath).node;
    var target = null;
    try {
      target = FS.lookupPath(newPath).node;
    } catch (e) {
      // nothing answers to the new name yet
    }
    if (target && target !== source && !FS.isDir(target.mode)) FS.unlink(newPath);
    return rename.call(FS, oldPath, newPath);
  };
});

package com.velmora.tessara.kdmreplica;

import java.io.BufferedOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.io.UncheckedIOException;
import java.nio.channels.Channels;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.channels.OverlappingFileLockException;
import java.nio.file.AccessDeniedException;
import java.nio.file.DirectoryStream;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.GroupPrincipal;
import java.nio.file.attribute.PosixFileAttributeView;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.UserPrincipal;
import java.security.SecureRandom;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;

/**
 * Files written whole or not at all. The content goes to a new temporary file beside the file
 * that is replaced, which is flushed to the disk and then renamed onto it; the directory is
 * flushed after the rename. A crash leaves the old file or the new one; a failed or stopped write
 * removes its temporary file and leaves the target as it was.
 *
 * <ul>
 * <li>A symbolic link is written through: the file at the end of its chain (which a dangling link
 * names) is replaced, and the link stays.</li>
 * <li>A target that exists and is not a regular file (a directory, FIFO, device or socket) is
 * refused before anything is written, naming what it is.</li>
 * <li>A new file gets the mode {@code 0666} less the process's umask (the temporary is created with
 * no mode of its own, so the system applies it); a replaced file keeps its permissions, and its
 * owner and group where the process may set them.</li>
 * <li>The rename gives the path a new file: other hard links of the old one keep its content.</li>
 * <li>A temporary file is named {@code .<name>.<16 hex digits>.corvexa-tmp} and its writer holds
 * a lock on it while it lives. The kernel drops the lock of a killed process, so the next write
 * to the same target removes the temporaries it can lock (a killed writer's), and never a live
 * writer's. The locks belong to the process, and closing any channel on a file drops the
 * process's locks on it, so this process's own live temporaries are kept in a registry and never
 * opened by the clean-up.</li>
 * </ul>
 */
final class OutputFiles {
    /**
     * Writes the content through a channel positioned at 0 (which it may move) and a buffered
     * stream over it; {@code file} is the file that is replaced, beside which the body may make
     * more temporary files ({@link #temporary}).
     */
    interface Body {
        void write(Path file, FileChannel channel, OutputStream stream) throws IOException;
    }

    private static final String SUFFIX = ".corvexa-tmp";
    /** Symbolic links followed at most from the target to the file written. */
    private static final int MAX_LINKS = 40;
    /** The kinds of file of {@code unix:mode}'s type bits, and their names. */
    private static final int TYPE_BITS = 0170000;
    private static final int REGULAR = 0100000;
    private static final int LINK = 0120000;
    private static final Map<Integer, String> KINDS = Map.of(0010000, "a FIFO", 0020000, "a character device",
            0040000, "a directory", 0060000, "a block device", 0140000, "a socket");
    private static final SecureRandom RANDOM = new SecureRandom();
    /** This process's temporaries that are being written. */
    private static final Set<Path> LIVE = ConcurrentHashMap.newKeySet();

    private OutputFiles() {
    }

    /** The path a caller gave: relative ones from the process's current directory. */
    static Path target(String path, String member) {
        if (path == null) {
            throw new IllegalArgumentException("Replica." + member + ": the file path is null");
        }
        try {
            Path p = XmlInput.callerPath(path);
            if (p.getFileName() == null) {
                throw new IllegalArgumentException("Replica." + member + ": '" + path + "' names no file");
            }
            return p;
        } catch (InvalidPathException e) {
            throw new IllegalArgumentException("Replica." + member + ": '" + path + "' is not a valid path: "
                    + e.getMessage(), e);
        }
    }

    /** Writes {@code what} (for example "XML file") to target through body. */
    static void write(Path target, String what, Body body) {
        String cannot = "cannot write " + what + " '" + target + "': ";
        Path file = fileOf(target, cannot);
        Path dir = file.toAbsolutePath().getParent();
        if (!Files.isDirectory(dir)) {
            throw new ReplicaFileException(cannot + "the directory '" + dir + "' does not exist", null);
        }
        removeLeftovers(file);
        try (Temporary t = temporary(file)) {
            Map<String, Object> old = attributes(file, "unix:permissions,owner,group", false, cannot);
            if (old != null) {
                keep(old, t.path);
            }
            OutputStream os = new BufferedOutputStream(Channels.newOutputStream(t.channel), 1 << 16);
            body.write(file, t.channel, os);
            os.flush();
            t.channel.force(false); // its metadata is committed with the folder's after the rename
            fileOf(target, cannot); // refused if it became something else meanwhile
            Files.move(t.path, file, StandardCopyOption.ATOMIC_MOVE);
            t.moved = true;
            try (FileChannel d = FileChannel.open(dir, StandardOpenOption.READ)) {
                d.force(true);
            } catch (IOException e) {
                throw failure(cannot + "the file was replaced, but its directory '" + dir
                        + "' could not be flushed to the disk: ", e);
            }
        } catch (IOException e) {
            throw failure(cannot, e);
        } catch (UncheckedIOException e) {
            throw failure(cannot, e.getCause());
        }
    }

    /**
     * A new temporary file beside {@code file}, empty, open to read and write and locked until it
     * is closed, which removes it unless it was moved.
     */
    static Temporary temporary(Path file) throws IOException {
        for (int tries = 0; tries < 10; tries++) {
            Path p = file.resolveSibling("." + file.getFileName() + "." + String.format("%016x", RANDOM.nextLong())
                    + SUFFIX);
            LIVE.add(p);
            Temporary t = null;
            boolean kept = false;
            try {
                t = new Temporary(p, FileChannel.open(p, StandardOpenOption.CREATE_NEW, StandardOpenOption.READ,
                        StandardOpenOption.WRITE));
                // another process's clean-up may have locked and removed it before the lock here
                kept = t.channel.tryLock() != null && Files.exists(p, LinkOption.NOFOLLOW_LINKS);
                if (kept) {
                    return t;
                }
            } catch (FileAlreadyExistsException e) {
                // a name taken: draw another
            } catch (IOException e) {
                throw new IOException("cannot create a file in the directory '" + file.toAbsolutePath().getParent()
                        + "': " + reason(e), e);
            } finally {
                if (!kept) {
                    LIVE.remove(p);
                    if (t != null) {
                        t.close();
                    }
                }
            }
        }
        throw new IOException("cannot create a temporary file beside it");
    }

    /** A temporary file of a write, locked while open; closing removes it unless it was moved. */
    static final class Temporary implements AutoCloseable {
        final Path path;
        final FileChannel channel;
        boolean moved;

        private Temporary(Path path, FileChannel channel) {
            this.path = path;
            this.channel = channel;
        }

        @Override
        public void close() {
            try {
                if (!moved) {
                    Files.deleteIfExists(path);
                }
            } catch (IOException e) {
                // the write's outcome stands; the next write to the target removes it
            } finally {
                try {
                    channel.close();
                } catch (IOException e) {
                    // what counts was flushed before, or the write already fails
                }
                LIVE.remove(path);
            }
        }
    }

    /**
     * The file a write to target replaces or creates: target, or the end of its chain of symbolic
     * links. Refuses a target that leads to something other than a regular file.
     */
    private static Path fileOf(Path target, String cannot) {
        // followed by the system first: its own links (/dev/stdout to a pipe) lead to what has no path
        Map<String, Object> reached = attributes(target, "unix:mode", true, cannot);
        if (reached != null && type(reached) != REGULAR) {
            return refuse(target, type(reached), cannot);
        }
        Path p = target;
        for (int links = 0;; links++) {
            Map<String, Object> a = attributes(p, "unix:mode", false, cannot);
            if (a == null || type(a) == REGULAR) {
                return p;
            } else if (type(a) != LINK) {
                return refuse(target, type(a), cannot);
            } else if (links == MAX_LINKS) {
                throw new ReplicaFileException(cannot + "more than " + MAX_LINKS + " symbolic links lead from it", null);
            }
            try {
                p = p.resolveSibling(Files.readSymbolicLink(p));
            } catch (IOException e) {
                throw failure(cannot, e);
            }
        }
    }

    private static int type(Map<String, Object> unix) {
        return (Integer) unix.get("mode") & TYPE_BITS;
    }

    private static Path refuse(Path target, int type, String cannot) {
        String kind = KINDS.getOrDefault(type, "not a regular file");
        boolean link = Files.isSymbolicLink(target);
        throw new ReplicaFileException(cannot + (link ? "it leads to " : "it is ") + kind
                + "; only a regular file is replaced", null);
    }

    /** The unix attributes {@code names} of p (followed when a link), or null when there is no such file. */
    private static Map<String, Object> attributes(Path p, String names, boolean follow, String cannot) {
        try {
            return follow ? Files.readAttributes(p, names)
                    : Files.readAttributes(p, names, LinkOption.NOFOLLOW_LINKS);
        } catch (NoSuchFileException e) {
            return null;
        } catch (IOException e) {
            throw failure(cannot, e);
        }
    }

    /** Gives the temporary the replaced file's permissions, and its owner and group where allowed. */
    @SuppressWarnings("unchecked")
    private static void keep(Map<String, Object> old, Path temp) throws IOException {
        PosixFileAttributeView view = Files.getFileAttributeView(temp, PosixFileAttributeView.class);
        try {
            view.setOwner((UserPrincipal) old.get("owner"));
        } catch (IOException e) {
            // a process may give its files only to itself
        }
        try {
            view.setGroup((GroupPrincipal) old.get("group"));
        } catch (IOException e) {
            // nor to a group it is not a member of
        }
        view.setPermissions((Set<PosixFilePermission>) old.get("permissions"));
    }

    /**
     * Removes the temporaries beside {@code file} of writes to it that ended without removing
     * them (a killed process's): those not of this process whose lock can be taken.
     */
    private static void removeLeftovers(Path file) {
        String prefix = "." + file.getFileName() + ".";
        try (DirectoryStream<Path> names = Files.newDirectoryStream(file.toAbsolutePath().getParent(),
                q -> isTemporaryName(q.getFileName().toString(), prefix))) {
            for (Path q : names) {
                if (!LIVE.contains(q) && Files.isRegularFile(q, LinkOption.NOFOLLOW_LINKS)) {
                    removeIfDead(q);
                }
            }
        } catch (IOException | UncheckedIOException e) {
            // a folder that cannot be listed: the write itself says what fails
        }
    }

    private static boolean isTemporaryName(String n, String prefix) {
        int hex = n.length() - SUFFIX.length() - 16;
        return n.endsWith(SUFFIX) && hex == prefix.length() && n.startsWith(prefix)
                && n.substring(hex, hex + 16).chars().allMatch(c -> Character.digit(c, 16) >= 0);
    }

    private static void removeIfDead(Path q) {
        try (FileChannel ch = FileChannel.open(q, StandardOpenOption.WRITE, LinkOption.NOFOLLOW_LINKS)) {
            FileLock lock = ch.tryLock();
            if (lock != null) {
                Files.deleteIfExists(q);
            }
        } catch (IOException | OverlappingFileLockException e) {
            // not ours to remove, or a live write's
        }
    }

    /**
     * The failure {@code text} followed by why e failed; e is its cause only where it quotes e's
     * message, which names a temporary file where the write failed on one.
     */
    private static ReplicaFileException failure(String text, IOException e) {
        String why = reason(e);
        return new ReplicaFileException(text + why, why.contains(String.valueOf(e.getMessage())) ? e : null);
    }

    /** Why an operation on a file failed, without the temporary file's name. */
    private static String reason(IOException e) {
        if (e instanceof AccessDeniedException) {
            return "permission denied";
        } else if (e instanceof NoSuchFileException) {
            return "no such file or directory";
        } else if (e instanceof FileSystemException && ((FileSystemException) e).getReason() != null) {
            return ((FileSystemException) e).getReason();
        }
        return e.getClass() == IOException.class && e.getMessage() != null ? e.getMessage() : XmlInput.describe(e);
    }
}

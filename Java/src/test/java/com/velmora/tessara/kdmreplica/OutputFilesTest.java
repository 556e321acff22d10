package com.velmora.tessara.kdmreplica;

import static org.junit.jupiter.api.Assertions.*;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.Map;
import java.util.concurrent.locks.LockSupport;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * Files written through their temporaries: what each kind of target becomes (content, kind,
 * mode), what is refused, and the clean-up of what a killed writer left.
 */
class OutputFilesTest {
    @TempDir
    Path dir;

    /** A writer in a process of its own: {@code write <file>}, or {@code hang <file>} (killed by the test). */
    static final class Child {
        public static void main(String[] a) {
            System.out.print(String.valueOf(write(Path.of(a[1]), a[0].equals("hang"))));
        }
    }

    /**
     * Writes "new" to target, and answers the failure's message or null; with {@code hang}, also
     * a second temporary, then waits to be killed.
     */
    static String write(Path target, boolean hang) {
        try {
            OutputFiles.write(target, "test file", (file, channel, stream) -> {
                stream.write("new".getBytes(StandardCharsets.US_ASCII));
                if (hang) {
                    stream.write(new byte[1 << 20]);
                    stream.flush();
                    OutputFiles.temporary(file).channel.write(ByteBuffer.allocate(1 << 20));
                    System.out.println("ready");
                    for (;;) {
                        LockSupport.park();
                    }
                }
            });
            return null;
        } catch (IllegalArgumentException e) {
            return e.getMessage();
        }
    }

    private static Process child(String how, Path target, String umask) throws IOException {
        return new ProcessBuilder("sh", "-c", "umask " + umask + "; exec \"$@\"", "sh",
                Path.of(System.getProperty("java.home"), "bin", "java").toString(), "-cp",
                System.getProperty("corvexa.classpath"), Child.class.getName(), how, target.toString()).start();
    }

    /** The kind of p itself. */
    private static String kind(Path p) throws IOException {
        int type = (Integer) Files.getAttribute(p, "unix:mode", LinkOption.NOFOLLOW_LINKS) & 0170000;
        return Map.of(0100000, "regular", 0120000, "link", 0010000, "FIFO", 0020000, "device", 0040000, "directory")
                .get(type);
    }

    private int temporaries() {
        return dir.toFile().list((d, n) -> n.endsWith(".corvexa-tmp")).length;
    }

    private static final boolean ROOT = "root".equals(System.getProperty("user.name"));

    /**
     * Each target: how it is made (a file of mode 0640 "old", a link to a file that does or does
     * not exist, a FIFO, a directory, a folder that cannot be written), the umask of the writer
     * ("-": this process), and the target's kind and the mode of the file reached through it
     * (which holds "new") afterwards, or the refusal.
     */
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', nullValues = "-", value = {
        "new file, umask 022   | -         | 022 | regular | rw-r--r-- | -",
        "new file, umask 077   | -         | 077 | regular | rw------- | -",
        "existing 0640 file    | file      | 022 | regular | rw-r----- | -",
        "symlink               | link      | -   | link    | rw-r----- | -",
        "dangling symlink      | dangling  | 027 | link    | rw-r----- | -",
        "FIFO                  | fifo      | -   | FIFO    | -         | it is a FIFO; only a regular file is replaced",
        "device                | /dev/null | -   | device  | -         | it is a character device;",
        "link to a device      | devlink   | -   | link    | -         | it leads to a character device;",
        "directory             | directory | -   | directory | -       | it is a directory;",
        "read-only folder      | readonly  | -   | -       | -         | cannot create a file in the directory",
    })
    void targets(String row, String make, String umask, String kind, String mode, String refused)
            throws Exception {
        Path target = dir.resolve("t.xml");
        Path old = dir.resolve("old.xml");
        Files.writeString(old, "old");
        Files.setPosixFilePermissions(old, PosixFilePermissions.fromString("rw-r-----"));
        switch (make == null ? "" : make) {
            case "file": Files.move(old, target); break;
            case "link": Files.createSymbolicLink(target, old.getFileName()); break;
            case "dangling":
                Files.createDirectory(dir.resolve("sub"));
                Files.createSymbolicLink(target, Path.of("sub", "..", "made.xml"));
                break;
            case "fifo": assertEquals(0, new ProcessBuilder("mkfifo", target.toString()).start().waitFor()); break;
            case "/dev/null": target = Path.of(make); break;
            case "devlink": Files.createSymbolicLink(target, Path.of("/dev/null")); break;
            case "directory": Files.createDirectory(target); break;
            case "readonly": // root writes into a folder of mode 0555, but nobody creates files in /proc
                target = ROOT ? Path.of("/proc/t.xml") : Files.createDirectory(dir.resolve("ro"),
                        PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("r-xr-xr-x"))).resolve("t.xml");
                break;
            default:
        }
        String failure;
        if (umask == null) {
            failure = String.valueOf(write(target, false)); // "null": written
        } else {
            Process p = child("write", target, umask);
            failure = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            assertEquals(0, p.waitFor());
        }
        if (refused != null) {
            assertTrue(failure.startsWith("cannot write test file '" + target + "': ") && failure.contains(refused),
                    failure);
        } else {
            assertEquals("null", failure, row);
            assertEquals("new", Files.readString(target));
            assertEquals(mode, PosixFilePermissions.toString(Files.getPosixFilePermissions(target)));
        }
        if (kind != null) {
            assertEquals(kind, kind(target));
        }
        assertEquals(0, temporaries());
    }

    /**
     * A killed writer's two temporaries stay while it lives (another process's write to the same
     * target leaves them) and are removed by the first write after its death; a write nested in
     * another to the same file in this process leaves the outer one's temporary alone.
     */
    @Test
    void leftovers() throws Exception {
        Path target = dir.resolve("big.xml");
        Process p = child("hang", target, "022");
        try {
            assertEquals("ready", new BufferedReader(new InputStreamReader(p.getInputStream())).readLine());
            assertNull(write(target, false));
            assertEquals(2, temporaries());
        } finally {
            p.destroyForcibly().waitFor();
        }
        OutputFiles.write(target, "test file", (file, channel, stream) -> {
            assertNull(write(target, false));
            assertEquals(1, temporaries());
            stream.write("outer".getBytes(StandardCharsets.US_ASCII));
        });
        assertEquals("outer", Files.readString(target));
        assertEquals(0, temporaries());
    }
}

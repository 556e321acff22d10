package com.velmora.tessara.kdmreplica;

import java.io.IOException;
import java.nio.file.Path;
import java.util.HashSet;
import java.util.List;
import java.util.Set;

/**
 * The {@code xs:include}s and {@code xs:import}s of a schema read from a file: each names a local
 * file in the directory of that schema (or below it), confined by {@link SchemaLocations#confine};
 * URLs and files elsewhere are refused without being read, and a file is read once. A schema given
 * as a string or embedded in a document includes nothing.
 */
final class XsdIncludes {
    /** The directory includes must stay in (real path), or null when includes are refused. */
    private final Path rootDir;
    /** Why includes are refused, or null. */
    private final String refusal;
    /** The directory of the schema being read: relative locations are taken from it. */
    private Path currentDir;
    private final Set<Path> visited = new HashSet<>();

    /**
     * The includes of {@code schemaFile} (null for a schema that is no file: then {@code refusal}
     * says why it includes nothing).
     */
    XsdIncludes(Path schemaFile, String refusal) {
        this.refusal = refusal;
        if (schemaFile != null) {
            Path real;
            try {
                real = schemaFile.toRealPath();
            } catch (IOException e) {
                throw new IllegalArgumentException("cannot read XSD file '" + schemaFile + "': "
                        + XmlInput.describe(e), e);
            }
            this.rootDir = real.getParent();
            this.currentDir = rootDir;
            visited.add(real);
        } else {
            this.rootDir = null;
        }
    }

    /**
     * The file the {@code xs:include} or {@code xs:import} the reader is on names (its real path),
     * or null when it was read already.
     *
     * @throws XmlDocumentException naming the construct and the location when it is refused
     */
    Path next(XmlInput.In in) {
        String what = in.qname();
        String loc = in.attr("schemaLocation");
        if (refusal != null) {
            throw in.fail(what + " is refused: " + refusal + " (nothing was read)");
        }
        if (loc == null) {
            throw in.fail(what + " names no schemaLocation; only local files next to the inserted schema are read");
        }
        String decoded;
        try {
            decoded = SchemaLocations.decodeLocation(loc.strip());
        } catch (IllegalArgumentException e) {
            throw in.fail(what + ": " + e.getMessage(), e);
        }
        String shown = XmlNames.clip(decoded);
        Path real = SchemaLocations.confine(decoded, currentDir, List.of(rootDir), false, (why, p, cause) -> {
            switch (why) {
                case NOT_LOCAL:
                    return in.fail(what + " of '" + shown + "' is refused: only local files next to the inserted"
                            + " schema are read, never URLs (nothing was fetched)");
                case INVALID:
                    return in.fail(what + ": '" + shown + "' is not a valid path", cause);
                case OUTSIDE:
                    return in.fail(what + " of '" + shown + "' is refused: it is outside the directory of the"
                            + " inserted schema, " + rootDir + " (nothing was read)");
                case UNREADABLE:
                    return in.fail(what + ": cannot read '" + p + "': " + (cause instanceof IOException
                            ? XmlInput.describe((IOException) cause) : String.valueOf(cause.getMessage())), cause);
                default:
                    return in.fail(what + " of '" + shown + "' is refused: it is not a file inside the directory of"
                            + " the inserted schema, " + rootDir + " (nothing was read)");
            }
        });
        return visited.add(real) ? real : null;
    }

    /** Runs {@code read} of {@code file} ({@link #next}'s), whose relative locations are taken from its directory. */
    void within(Path file, Runnable read) {
        Path saved = currentDir;
        currentDir = file.getParent();
        try {
            read.run();
        } finally {
            currentDir = saved;
        }
    }
}

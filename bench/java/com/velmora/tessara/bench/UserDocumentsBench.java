package com.velmora.tessara.bench;

import com.velmora.tessara.kdmreplica.Replica;
import java.io.BufferedWriter;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.function.Supplier;

/**
 * Documents of a user's schema against the replica's own XML of the same data: a file of rows
 * (XML attributes, a text, a whole number, a decimal, a date, composed in one document element)
 * read with its schema, and the same replica read from its own XML document; then both written.
 * Prints milliseconds (median of the repetitions after warm-up, the two forms alternating) and
 * the user document's speed relative to the own form (above 1: faster); then the same for a read
 * in a fresh process (as many of each, alternating; the read alone, not the JVM's start), as a
 * program that reads one file at its start does. Printed, nothing asserted.
 *
 * <p>Usage: {@code UserDocumentsBench [rows [repetitions]]} (default 100000 and 5).
 */
public final class UserDocumentsBench {
    private static final String SCHEMA = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
            + "<xs:element name='orders'><xs:complexType><xs:sequence>"
            + "<xs:element name='order' type='Order' minOccurs='0' maxOccurs='unbounded'/>"
            + "</xs:sequence></xs:complexType></xs:element>"
            + "<xs:complexType name='Order'><xs:sequence>"
            + "<xs:element name='customer' type='xs:string'/>"
            + "<xs:element name='quantity' type='xs:int'/>"
            + "<xs:element name='price' type='xs:decimal'/>"
            + "<xs:element name='placed' type='xs:date'/>"
            + "</xs:sequence><xs:attribute name='id' type='xs:ID' use='required'/>"
            + "<xs:attribute name='status' type='xs:string'/></xs:complexType></xs:schema>";

    private UserDocumentsBench() {
    }

    public static void main(String[] args) throws Exception {
        if (args.length == 3 && args[0].equals("--read-once")) { // a fresh process's read: "--read-once DOC XSD|-"
            long t0 = System.nanoTime();
            Object r = args[2].equals("-") ? Replica.readFromXmlFile(args[1])
                    : Replica.readDocumentFile(args[1], args[2]);
            System.out.println((System.nanoTime() - t0) / 1e6 + (r == null ? " no replica" : ""));
            return;
        }
        int rows = args.length > 0 ? Integer.parseInt(args[0]) : 100_000;
        int reps = args.length > 1 ? Integer.parseInt(args[1]) : 5;
        Path dir = Files.createTempDirectory("corvexa-user-bench");
        try {
            Path xsd = Files.writeString(dir.resolve("orders.xsd"), SCHEMA);
            Path doc = dir.resolve("orders.xml");
            try (BufferedWriter w = Files.newBufferedWriter(doc, StandardCharsets.UTF_8)) {
                w.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orders>\n");
                for (int i = 0; i < rows; i++) {
                    w.write("  <order id=\"o" + i + "\" status=\"" + (i % 3 == 0 ? "open" : "paid") + "\">\n    <customer>"
                            + "Customer " + (i % 977) + "</customer>\n    <quantity>" + (i % 50) + "</quantity>\n    <price>"
                            + (i % 1000) + "." + (i % 100 < 10 ? "0" : "") + (i % 100) + "</price>\n    <placed>20"
                            + (10 + i % 15) + "-0" + (1 + i % 9) + "-1" + (i % 10) + "</placed>\n  </order>\n");
                }
                w.write("</orders>\n");
            }
            Replica read = Replica.readDocumentFile(doc.toString(), xsd.toString());
            Path own = dir.resolve("own.xml");
            read.writeXmlFile(own.toString(), true, false);
            Path docOut = dir.resolve("out-document.xml");
            Path ownOut = dir.resolve("out-own.xml");
            System.out.printf("%d rows: user document %d bytes, own XML %d bytes; median of %d (ms)%n", rows,
                    Files.size(doc), Files.size(own), reps);
            double[] reads = interleaved(reps, () -> Replica.readDocumentFile(doc.toString(), xsd.toString()),
                    () -> Replica.readFromXmlFile(own.toString()));
            double[] writes = interleaved(reps, () -> {
                read.writeDocumentFile(docOut.toString());
                return null;
            }, () -> {
                read.writeXmlFile(ownOut.toString(), true, false);
                return null;
            });
            double userRead = reads[0];
            double ownRead = reads[1];
            double userWrite = writes[0];
            double ownWrite = writes[1];
            System.out.printf("user document read %d rows: %.1f ms, own XML %.1f ms: %.2f x%n", rows, userRead, ownRead,
                    ownRead / userRead);
            System.out.printf("user document write %d rows: %.1f ms, own XML %.1f ms: %.2f x%n", rows, userWrite,
                    ownWrite, ownWrite / userWrite);
            double[] cold = fresh(reps, doc + " " + xsd, own + " -");
            System.out.printf("user document read %d rows in a fresh process: %.1f ms, own XML %.1f ms: %.2f x%n", rows,
                    cold[0], cold[1], cold[1] / cold[0]);
        } finally {
            try (var all = Files.walk(dir)) {
                all.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
            }
        }
    }

    /**
     * The median times of {@code reps} reads of each of two files ("DOC XSD", "DOC -" for the own
     * XML), each in a process of its own with this one's JVM options, alternating, in milliseconds.
     */
    private static double[] fresh(int reps, String user, String own) throws Exception {
        List<String> command = new ArrayList<>();
        command.add(Path.of(System.getProperty("java.home"), "bin", "java").toString());
        command.addAll(ManagementFactory.getRuntimeMXBean().getInputArguments());
        command.addAll(List.of("-cp", System.getProperty("java.class.path"), UserDocumentsBench.class.getName(),
                "--read-once"));
        double[][] ms = new double[2][reps];
        for (int k = 0; k < reps; k++) {
            for (int j = 0; j < 2; j++) {
                int which = (k + j) % 2;
                List<String> one = new ArrayList<>(command);
                one.addAll(List.of((which == 0 ? user : own).split(" ")));
                Process p = new ProcessBuilder(one).redirectErrorStream(true).start();
                String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8).strip();
                if (p.waitFor() != 0) {
                    throw new IllegalStateException("a fresh process's read failed: " + out);
                }
                ms[which][k] = Double.parseDouble(out);
            }
        }
        return medians(ms);
    }

    /**
     * The median times of {@code reps} runs of each job after as many warm-up runs, in milliseconds.
     * The two jobs alternate (which goes first swaps each round), and the heap is collected before
     * each run, so neither pays for the other's garbage or runs on a differently warmed JIT.
     */
    private static double[] interleaved(int reps, Supplier<Object> user, Supplier<Object> own) {
        double[][] ms = new double[2][reps];
        for (int warm = 0; warm < 2; warm++) {
            for (int k = 0; k < reps; k++) {
                for (int j = 0; j < 2; j++) {
                    int which = (k + j) % 2;
                    System.gc();
                    long t0 = System.nanoTime();
                    (which == 0 ? user : own).get();
                    ms[which][k] = (System.nanoTime() - t0) / 1e6;
                }
            }
        }
        return medians(ms);
    }

    /** The median of each of the two series. */
    private static double[] medians(double[][] ms) {
        Arrays.sort(ms[0]);
        Arrays.sort(ms[1]);
        return new double[] {ms[0][ms[0].length / 2], ms[1][ms[1].length / 2]};
    }
}

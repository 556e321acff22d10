package com.velmora.tessara.kdmreplica;

import java.util.function.Supplier;

/** What the replica's lists share: positions from 0, and the refusal of one past their count. */
final class Positions {
    private Positions() {
    }

    /**
     * Refuses a position outside 0 .. count - 1, naming the list as {@code who} says (asked only
     * then): "model set of replica 'plant': position 5 is out of range (count 2)".
     *
     * @throws IndexOutOfBoundsException
     */
    static void check(int position, int count, Supplier<String> who) {
        if (position < 0 || position >= count) {
            throw new IndexOutOfBoundsException(who.get() + ": position " + position + " is out of range (count "
                    + count + ")");
        }
    }
}

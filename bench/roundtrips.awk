# Round trips of each operation in a system-call trace of a bench run with --roundtrips
# (strace -f -e trace=network,write -o TRACE ...), per socket: a receive on a socket that follows
# a send on it. The user window's data module talks on one socket; the listener for other desks'
# news on another (its own attachment, on a thread of its own: the operator does not wait for it).
#
#   awk -f bench/roundtrips.awk TRACE
/@@BEGIN/ { match($0, /@@BEGIN [a-z]+ [A-Za-z]+/); split(substr($0, RSTART, RLENGTH), w, " ");
            side = w[2]; op = w[3]; on = 1; delete trips; delete last; next }
/@@END/   { s = side " " op; for (fd in trips) s = s " socket" fd "=" trips[fd]; print s; on = 0; next }
on && /sendto\(/   { match($0, /sendto\([0-9]+/); fd = substr($0, RSTART + 7, RLENGTH - 7); last[fd] = "send" }
on && /recvfrom\(/ { match($0, /recvfrom\([0-9]+/); fd = substr($0, RSTART + 9, RLENGTH - 9);
                     if (last[fd] == "send") trips[fd]++; last[fd] = "recv" }

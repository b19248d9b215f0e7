# Sourced by the FTP server start scripts: the local account the tests log
# in as (created once, shared by parallel runs, home "/"), with $pass as
# its password, owning $dir/root.
(
    flock 9
    if ! id "$user" >/dev/null 2>&1; then
        useradd -M -d / -s /bin/sh "$user"
    fi
    usermod -d / "$user" >/dev/null 2>&1 || true
    echo "$user:$pass" | chpasswd
) 9>/tmp/ftp_test_user.lock
chown "$user" "$dir/root"
chmod 755 "$dir"
